/*
 * Runs the built-in plugins against in-memory stores and a scripted text service, comparing ids,
 * settings summaries, menus and translations with fixed expectations. Most checks write stored
 * settings as plain strings, then ask a plugin directly or through a registry. The translation
 * checks go through a fake host that records its questions, so a test can tell an answer that was
 * dropped from one that was not asked for. Stores and hosts are handed over by pointer and have to
 * outlive the plugins and prefs that use them.
 */
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/pack/pack_trial.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/translate_languages.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::plugin_tests;

namespace {

// Stands in for the phone's translator: each request gets a copy of the same prepared answer,
// whatever was asked. Tests set the language and the answer before the call and read the recorded
// requests after it.
class FixedTextHost : public DeviceTextHost {
public:
    QString language() const override { return lang; }
    QCoro::Task<DeviceTranslation> translate(QString text, QStringList known, QString target, bool) override
    {
        // One line a request, as text|known languages|target, for example "Hello|fr,es|de".
        asked << text + "|" + known.join(",") + "|" + target;
        DeviceTranslation t = answer;
        co_return t;
    }
    // A regional tag on purpose: the plugins are expected to ask for plain "de" and to call it
    // German.
    QString lang = "de-AT";
    // The spaces around the word show that a caption is trimmed before it is handed on.
    DeviceTranslation answer{"done", "  Hallo  ", "en"};
    QStringList asked;
};

// Builds a fresh store for each call, so no setting leaks from one case to the next. The plugin
// must have a settings page, since the pointer is used unchecked.
QString summaryOf(const QuorvelPlugin &p, const QMap<QString, QString> &stored)
{
    MemoryStore store(stored);
    return p.settingsPage()->summary(PluginPrefs(&store, p.id(), false));
}

} // namespace

TEST(BuiltInPlugins, IdsAndTheThirteenPages) {
    const std::vector<std::pair<std::shared_ptr<QuorvelPlugin>, const char *>> ids = {
        {std::make_shared<ActionsPlugin>(), "actions"},     {std::make_shared<AutoLevelerPlugin>(), "autoleveler"},
        {std::make_shared<CleanerPlugin>(), "cleaner"},     {std::make_shared<CodesPlugin>(), "codes"},
        {std::make_shared<EmbedsPlugin>(), "embeds"},       {std::make_shared<GameActivityPlugin>(), "gameactivity"},
        {std::make_shared<HumanCheckPlugin>(), "humancheck"}, {std::make_shared<KindsPlugin>(), "kinds"},
        {std::make_shared<LiveCaptionsPlugin>(), "captions"}, {std::make_shared<MusicActivityPlugin>(), "musicactivity"},
        {std::make_shared<NetworkPlugin>("telegram", "Telegram", nullptr, nullptr), "nettelegram"},
        {std::make_shared<NotionPlugin>(), "notion"},       {std::make_shared<PerformancePlugin>(), "performance"},
        {std::make_shared<QuietPlugin>(), "quiet"},         {std::make_shared<RecordCallPlugin>(), "recordcall"},
        {std::make_shared<RepliesPlugin>(), "replies"},     {std::make_shared<ScribePlugin>(), "scribe"},
        {std::make_shared<SoundboardPlugin>(), "soundboard"}, {std::make_shared<SpamPlugin>(), "spam"},
        {std::make_shared<SpotifyPlugin>(), "spotify"},     {std::make_shared<StrangersPlugin>(), "strangers"},
        {std::make_shared<TranslatePlugin>(), "translate"}, {std::make_shared<VoiceChangerPlugin>(), "voicechanger"},
        {std::make_shared<WalletPlugin>(), "wallet"},       {std::make_shared<WatchTogetherPlugin>(), "watch"},
    };
    // Collected while the ids are checked, so the registry below gets the same objects in one
    // list.
    QList<std::shared_ptr<QuorvelPlugin>> all;
    int pages = 0;
    for (const auto &[p, id] : ids) {
        // The id is part of the stored keys, such as "plugin_codes_read", so a changed id would
        // leave a user's saved settings behind. It need not match the class name: the captions
        // plugin answers "captions", and a network's id is "net" plus its key.
        EXPECT_EQ(p->id().toStdString(), id);
        all << p;
        pages += p->settingsPage() ? 1 : 0;
        // Without a page the hue is the default, but the recorder's own coral.
        if (!p->settingsPage() && p->id() != u"recordcall") {
            EXPECT_EQ(p->hue().toStdString(), "rose");
        }
    }
    EXPECT_EQ(pages, 13); // the wallet's among them
    EXPECT_NO_THROW(PluginRegistry r(all)); // all distinct and well formed
    EXPECT_EQ(CodesPlugin().hue().toStdString(), "amber");
    EXPECT_EQ(RecordCallPlugin().hue().toStdString(), "coral");
}

// The inbox's networks join the fixed list last, each switched by its
// network rather than by a stored switch.
TEST(BuiltInPlugins, NetworkPluginsComeLastAndAnswerByTheirNetwork) {
    // Captured by reference in the network's callback. Changing it later must change the
    // registry's answer, which shows that the state is asked for at each check and not kept from
    // the start.
    bool signalOn = false;
    QList<bool> asked;
    BuiltInDeps deps;
    // The first network has neither callback and the second has both, so the two paths can be
    // compared in one registry.
    deps.networks = {std::make_shared<NetworkPlugin>("telegram", "Telegram", nullptr, nullptr),
                     std::make_shared<NetworkPlugin>(
                         "signal", "Signal", [&] { return std::optional<bool>(signalOn); },
                         [&](bool on) { asked << on; })};
    const auto all = builtInPlugins(deps);
    // Stops the test before the index from the end could run below zero.
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all[all.size() - 2]->id().toStdString(), "nettelegram");
    EXPECT_EQ(all.last()->id().toStdString(), "netsignal");
    EXPECT_EQ(all.last()->shelf(), PluginShelf::networks);
    PluginRegistry registry(all);
    // Says "on" while the network itself says off, so the two sources disagree and the result
    // shows which one wins.
    MemoryStore store({{"plugin_netsignal", "on"}});
    // The stored switch is not the network's.
    EXPECT_FALSE(registry.isOn(*all.last(), store));
    signalOn = true;
    EXPECT_TRUE(registry.isOn(*all.last(), store));
    EXPECT_FALSE(registry.isOn(*all[all.size() - 2], store)); // no such network: off
    // Switching goes to the network's own callback with the new value. The stored "on" must
    // survive untouched, or the switch would have two owners.
    registry.setOn(*all.last(), store, false);
    EXPECT_EQ(asked, QList<bool>{false});
    EXPECT_EQ(store.read("plugin_netsignal"), std::optional<QString>("on"));
}

TEST(BuiltInPlugins, SummariesOfTheirSettings) {
    // Declared before the cases, so it is still alive when the plugins that hold its address are
    // destroyed.
    FixedTextHost host;
    // Several rows hold values a setting doesn't know. "strictest" is a level for spam but not for
    // kinds, which falls back to Balanced. The language "xx" falls back to the device's German,
    // and to English when there is no host. A switch counts as on only when it says "on": "no"
    // silences the quiet plugin's default-on kinds line, and "yes" does not add Matrix to the
    // chosen networks. With one of nine kinds off, the summary reads "8 of 9 kinds".
    const struct {
        std::shared_ptr<QuorvelPlugin> plugin;
        QMap<QString, QString> stored;
        const char *summary;
    } cases[] = {
        {std::make_shared<CodesPlugin>(), {{"plugin_codes_read", "off"}, {"plugin_codes_company", "off"}}, ""},
        {std::make_shared<CodesPlugin>(), {}, "Read when copied · Named by company"},
        {std::make_shared<QuietPlugin>(), {{"plugin_quiet_kinds", "off"}}, "Off"},
        {std::make_shared<QuietPlugin>(), {{"plugin_quiet_hours", "on"}}, "Strangers quiet at night · Spam and sales silent"},
        {std::make_shared<QuietPlugin>(), {{"plugin_quiet_hours", "on"}, {"plugin_quiet_everyone", "on"}, {"plugin_quiet_kinds", "no"}},
         "Quiet 10 PM–7 AM"},
        {std::make_shared<KindsPlugin>(), {{"plugin_kinds_level", "strictest"}, {"plugin_kinds_kind_food", "off"}},
         "Balanced · 8 of 9 kinds"},
        {std::make_shared<SpamPlugin>(), {{"plugin_spam_level", "strictest"}, {"plugin_spam_mute", "off"}},
         "Strictest · still notifies"},
        {std::make_shared<HumanCheckPlugin>(), {}, "No networks chosen"},
        {std::make_shared<HumanCheckPlugin>(), {{"plugin_humancheck_net_slack", "on"}, {"plugin_humancheck_net_signal", "on"},
                                                {"plugin_humancheck_net_matrix", "yes"}}, "Signal, Slack"},
        {std::make_shared<EmbedsPlugin>(), {{"plugin_embeds_others", "off"}}, "Known services only"},
        {std::make_shared<RepliesPlugin>(), {{"plugin_replies_smart", "off"}}, "Suggestions · Reminders"},
        {std::make_shared<TranslatePlugin>(&host), {{"plugin_translate_auto", "off"}}, "Into German · from the menu"},
        {std::make_shared<TranslatePlugin>(&host), {{"plugin_translate_to", "xx"}}, "Into German · as they come"},
        {std::make_shared<TranslatePlugin>(), {}, "Into English · as they come"},
        {std::make_shared<VoiceChangerPlugin>([] { return VoiceChangerState{true, QString("Ada"), false}; }), {}, "As Ada"},
        {std::make_shared<VoiceChangerPlugin>(), {}, "Add your ElevenLabs key"},
    };
    // The plugin's id is printed on failure, since several rows share a plugin and differ only in
    // what is stored.
    for (const auto &c : cases)
        EXPECT_EQ(summaryOf(*c.plugin, c.stored).toStdString(), c.summary) << c.plugin->id().toStdString();
}

TEST(BuiltInPlugins, CircleChecksAndTheCaptionsTranslator) {
    // Outside a circle the leveler follows its own switch, which is on when nothing is stored.
    // Inside one, the circle must also say yes explicitly: no answer counts as no.
    auto leveler = std::make_shared<AutoLevelerPlugin>();
    PluginRegistry registry({leveler, std::make_shared<TranslatePlugin>()});
    MemoryStore store;
    using Call = AutoLevelerPlugin::Call;
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&registry, &store, Call{false, false, std::nullopt})); // no call
    EXPECT_TRUE(AutoLevelerPlugin::onInCall(&registry, &store, Call{true, false, std::nullopt}));   // on by default
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&registry, &store, Call{true, true, std::nullopt}));   // circle says nothing
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&registry, &store, Call{true, true, false}));
    EXPECT_TRUE(AutoLevelerPlugin::onInCall(&registry, &store, Call{true, true, true}));
    // The user's own switch wins over a circle that says yes.
    store.write("plugin_autoleveler", "off");
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&registry, &store, Call{true, true, true}));
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(nullptr, &store, Call{true, false, std::nullopt}));
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&registry, nullptr, Call{true, false, std::nullopt}));
    // A registry that doesn't hold the leveler gives the same answer as no registry at all: off.
    PluginRegistry without({std::make_shared<TranslatePlugin>()});
    EXPECT_FALSE(AutoLevelerPlugin::onInCall(&without, &store, Call{true, false, std::nullopt}));

    FixedTextHost host;
    // The list mixes a name, a code and an unknown word, split by a comma and a line break. It
    // reaches the host as "fr,es": the name becomes its code and "klingon" is dropped.
    store.write("plugin_translate_known", "French, es\nklingon");
    auto asking = LiveCaptionsPlugin::translate("Hello", &registry, &store, &host, false);
    EXPECT_EQ(stelvane::testing::waitFor(std::move(asking)).value_or("none").toStdString(), "Hallo");
    EXPECT_EQ(host.asked.join("/").toStdString(), "Hello|fr,es|de");
    // A translation equal to the original is no translation, so the caption gets nothing rather
    // than the same line twice.
    host.answer = {"done", "Hello", ""};
    auto same = LiveCaptionsPlugin::translate("Hello", &registry, &store, &host, false);
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(same)));
    // Captions borrow the translate plugin's switch as well as its settings, so turning that
    // plugin off stops them too.
    store.write("plugin_translate", "off");
    auto off = LiveCaptionsPlugin::translate("Hello", &registry, &store, &host, false);
    EXPECT_FALSE(stelvane::testing::waitFor(std::move(off)));

    // Where a circle's recordings go: none without a files space; else the
    // named one (the first when it is gone) and the cleaned folder.
    Circle circle;
    // A text space can't hold recordings, so a circle with only this one has no place for them.
    circle.manifest.spaces = {CircleSpace::make("Hall", 0, SpaceKind::Text)};
    EXPECT_FALSE(RecordCallPlugin::saveToIn(circle));
    const CircleSpace a = CircleSpace::make("A", 1, SpaceKind::Files), b = CircleSpace::make("B", 2, SpaceKind::Files);
    // The right side is built in full before the assignment, so front() still reads the text space
    // from the old list. Keeping that space first shows that the search skips it and doesn't just
    // take the first entry.
    circle.manifest.spaces = {circle.manifest.spaces.front(), a, b};
    const auto place = RecordCallPlugin::saveToIn(circle);
    ASSERT_TRUE(place);
    // With nothing chosen, the first files space and the folder "Recordings" are used.
    EXPECT_EQ((place->space + "/" + place->folder).toStdString(), (a.id + "/Recordings").toStdString());
    // The circle's choice lives in its manifest under the plugin's id. The folder loses its outer
    // spaces and the slash: " Calls/ " becomes "Calls".
    circle.manifest.extra["pl"] = {{"recordcall", {{"space", b.id.toStdString()}, {"folder", " Calls/ "}}}};
    const auto chosen = RecordCallPlugin::saveToIn(circle);
    EXPECT_EQ((chosen->space + "/" + chosen->folder).toStdString(), (b.id + "/Calls").toStdString());
    // Both halves fall back on their own: the unknown space gives way to A, and "/" cleans down to
    // nothing, which brings back "Recordings".
    circle.manifest.extra["pl"] = {{"recordcall", {{"space", "gone"}, {"folder", "/"}}}};
    EXPECT_EQ(RecordCallPlugin::saveToIn(circle)->space, a.id);
    EXPECT_EQ(RecordCallPlugin::saveToIn(circle)->folder, "Recordings");
}

TEST(Languages, CodesNamesAndTags) {
    // Pins the size of the table, so adding or removing a language has to change this number too.
    EXPECT_EQ(Languages::table().size(), 59);
    // The region is ignored when a name is looked up. The older code "iw" still finds Hebrew,
    // while an empty code has no name.
    EXPECT_EQ(Languages::name("pt-BR").value_or("none").toStdString(), "Portuguese");
    EXPECT_EQ(Languages::name("iw").value_or("none").toStdString(), "Hebrew");
    EXPECT_FALSE(Languages::name(""));
    // Accepts a language's own name with spaces around it, and a tag with an underscore. "nb_NO"
    // loses its region and then folds into "no".
    EXPECT_EQ(Languages::tagOf(" Deutsch ").value_or("none").toStdString(), "de");
    EXPECT_EQ(Languages::tagOf("nb_NO").value_or("none").toStdString(), "no");
    EXPECT_FALSE(Languages::tagOf("klingon"));
    // "und" is the standard tag for an undetermined language, so English takes its place.
    EXPECT_EQ(Languages::deviceLanguage("und").toStdString(), "en");
    // Filipino is folded into Tagalog's code after the region is cut off.
    EXPECT_EQ(Languages::deviceLanguage("fil_PH").toStdString(), "tl");
}

TEST(PackTrials, WhatAPackWouldDoWithOneText) {
    // Both results are used unchecked, so the fixture's pack has to parse or the test can't run.
    const auto pack = *Manifest::parsePack(bytesOf(billsPackJson())).pack;
    const PackTrial t = tryPack(pack, "72975", "Your amount $9.99 due soon");
    EXPECT_TRUE(t.sees);
    // Asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_EQ(t.tags.size(), 1);
    EXPECT_EQ(t.tags.front().first.toStdString(), "due");
    EXPECT_EQ(t.section.value_or("none").toStdString(), "paid");
    ASSERT_TRUE(t.look);
    // Flattens the buttons into one string: a space between places, "+" between the labels of one
    // place. The comparison therefore pins the order of both as well as their presence.
    QStringList places;
    for (const auto &[place, labels] : t.buttons)
        places << place + "=" + labels.join("+");
    EXPECT_EQ(places.join(" ").toStdString(),
              "row=Copy amount list.conversation.menu=To Bills conversation.header=Copy amount+Hello "
              "conversation.message.menu=Pay");
    EXPECT_TRUE(t.incoming.isEmpty()); // the toggle is off by default
    // The same text with the last flag set. One incoming entry appears, which shows that the empty
    // list above came from the toggle and not from a rule that didn't match.
    const PackTrial on = tryPack(pack, "72975", "Your amount $9.99 due soon", PackTry{nullptr, nullptr, true});
    ASSERT_EQ(on.incoming.size(), 1);
    EXPECT_EQ(on.incoming.front().value_or("").toStdString(), "mute");

    // A group text: nothing at all.
    const PackTrial group = tryPack(pack, "@group", "Your amount $9.99 due soon");
    EXPECT_FALSE(group.sees);
    EXPECT_TRUE(group.tags.isEmpty() && !group.section && !group.look && group.buttons.isEmpty());

    // A built-in section that takes the same text names itself, only with a store given.
    auto spam = std::make_shared<MadePlugin>("spam");
    ListSection tab;
    tab.key = "spam";
    tab.label = "Spam";
    // Takes every text, so the two checks below differ in nothing but the store.
    tab.takes = [](const MessageFacts &, const TagSet &, const PluginPrefs &) { return true; };
    spam->sectionList << tab;
    PluginRegistry app({spam});
    MemoryStore user;
    EXPECT_FALSE(tryPack(pack, "72975", "bill due", PackTry{nullptr, &app, false}).shadowedBy);
    EXPECT_EQ(tryPack(pack, "72975", "bill due", PackTry{&user, &app, false}).shadowedBy.value_or("none").toStdString(),
              "spam › Spam");
}

// Which built-in would take the text first has no answer when a built-in's
// section fails, whatever it throws: the trial itself goes on.
TEST(PackTrials, ABuiltInSectionThatFailsLeavesNoShadowedBy) {
    const auto pack = *Manifest::parsePack(bytesOf(billsPackJson())).pack;
    // The second row throws a plain int, which a handler for std::exception alone would let
    // through.
    const struct {
        const char *what;
        std::function<bool()> takes;
    } cases[] = {
        {"a standard error", [] () -> bool { throw std::runtime_error("broken"); }},
        {"any other value", [] () -> bool { throw 7; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto broken = std::make_shared<MadePlugin>("broken");
        ListSection tab;
        tab.key = "broken";
        tab.label = "Broken";
        // Copies the function into the section, which then doesn't depend on the table's row.
        tab.takes = [takes = c.takes](const MessageFacts &, const TagSet &, const PluginPrefs &) { return takes(); };
        broken->sectionList << tab;
        PluginRegistry app({broken});
        MemoryStore user;
        // Declared outside so that the value assigned inside the macro can still be checked after
        // it.
        std::optional<PackTrial> trial;
        EXPECT_NO_THROW(trial = tryPack(pack, "72975", "bill due", PackTry{&user, &app, false}));
        ASSERT_TRUE(trial);
        EXPECT_TRUE(trial->section) << "the pack's own section still takes it";
        EXPECT_FALSE(trial->shadowedBy);
    }
}

// "Translate" stands in an incoming message's menu where a phone translates;
// never for the user's own, blank words or a message without its key, and
// nowhere without the phone's text services.
TEST(TranslateMenu, OnlyIncomingWordsWhereAPhoneTranslates) {
    FixedTextHost host;
    MemoryStore store;
    // Each later row changes one thing from the first, which is the only one offered, so a failure
    // names the condition that broke.
    struct Case {
        const char *what;
        bool withHost;
        bool outgoing;
        const char *text;
        const char *id;
        bool offered;
    } cases[] = {
        {"incoming", true, false, "Hola", "sms:1", true},
        {"own", true, true, "Hola", "sms:2", false},
        {"blank", true, false, "   ", "sms:3", false},
        {"no key", true, false, "Hola", "", false},
        {"no phone", false, false, "Hola", "sms:4", false},
    };
    for (const Case &c : cases) {
        // A null host is how a device without text services looks to the plugin.
        auto translate = std::make_shared<TranslatePlugin>(c.withHost ? &host : nullptr);
        PluginRegistry registry({translate});
        MessageFacts facts;
        facts.text = QString::fromUtf8(c.text);
        facts.id = QString::fromUtf8(c.id);
        facts.outgoing = c.outgoing;
        // The store is empty, so the offered row also shows that the plugin is on by default.
        const QList<BoundAction> got = registry.actions("conversation.message.menu", MessagePlace{facts, {}}, &store);
        // Asserted first, because front() below needs an entry.
        ASSERT_EQ(got.size(), c.offered ? 1 : 0) << c.what;
        if (c.offered) {
            EXPECT_EQ(got.front().action.label.toStdString(), "Translate");
        }
    }
}

TEST(TranslateRule, StatesTurnIntoTranslationsNotesSkipsAndNone) {
    struct Case {
        const char *what;
        const char *state;
        const char *text;
        const char *from;
        bool asked;
        // "none", "skip", else text|note|heading|busy|retry
        const char *shown;
    };
    // "asked" separates a translation the user requested from one that comes by itself. By itself,
    // a failure or a text already in the target language shows no note; asked for, the same states
    // explain themselves. While a language is being fetched the original text stays and a retry
    // time is set: "Guten Tag allerseits|Getting German ready…||1|4000" means no heading, busy,
    // and another try after 4000 ms. "done" with unchanged text counts as none.
    const Case cases[] = {
        {"done", "done", "Hallo Welt", "de", false, "Hallo Welt|Translated from German|English translation|0|-"},
        {"done from no known language", "done", "Hallo Welt", "", false, "Hallo Welt|Translated|English translation|0|-"},
        {"done unchanged, by itself", "done", "Guten Tag allerseits", "de", false, "none"},
        {"fetching", "fetching", "", "de", false, "Guten Tag allerseits|Getting German ready…||1|4000"},
        {"waiting for Wi-Fi", "waiting-wifi", "", "", false, "Guten Tag allerseits|This language will be ready on Wi-Fi||0|30000"},
        {"failed by itself", "failed", "", "de", false, "skip"},
        {"same by itself", "same", "", "en", false, "none"},
        {"same, asked", "same", "", "en", true, "Guten Tag allerseits|Already in English||0|-"},
        {"unsupported, asked", "unsupported", "", "tlh", true, "Guten Tag allerseits|This language can't be translated yet||0|-"},
        {"failed, asked", "failed", "", "", true, "Guten Tag allerseits|Couldn't translate this||0|20000"},
    };
    for (const Case &c : cases) {
        FixedTextHost host;
        // Makes English the target, so the German text is one that needs translating. "en-GB" must
        // come out as plain English in the headings.
        host.lang = "en-GB";
        host.answer = DeviceTranslation{c.state, c.text, c.from};
        MemoryStore store;
        MessageFacts facts;
        facts.text = "Guten Tag allerseits";
        facts.outgoing = false;
        facts.id = "sms:1";
        const auto shown = stelvane::testing::waitFor(
            TranslatePlugin::shown(facts, PluginPrefs(&store, "translate", false), &host, c.asked));
        QString got = "none";
        // Looked at before the other fields: a skip is a value of its own, distinct from an empty
        // result.
        if (shown && shown->skip)
            got = "skip";
        else if (shown)
            got = shown->text + "|" + shown->note + "|" + shown->heading + "|" + (shown->busy ? "1" : "0") + "|"
                  + (shown->retryMs ? QString::number(*shown->retryMs) : "-");
        EXPECT_EQ(got.toStdString(), c.shown) << c.what;
    }
    // Never by itself for the user's own, a code, a text of no words, or with "auto" off.
    FixedTextHost host;
    MemoryStore store;
    const PluginPrefs prefs(&store, "translate", false);
    // A text with a code, one of only an emoji and a link, and one very short word.
    for (const char *text : {"Dein Code ist 482913", "👍 https://example.org/abc", "ok"}) {
        MessageFacts facts;
        facts.text = text;
        facts.outgoing = false;
        EXPECT_FALSE(stelvane::testing::waitFor(TranslatePlugin::shown(facts, prefs, &host, false))) << text;
    }
    MessageFacts mine;
    mine.text = "Guten Tag allerseits";
    mine.outgoing = true;
    // Refused even though it was asked for: the user's own messages are ruled out before that flag
    // matters.
    EXPECT_FALSE(stelvane::testing::waitFor(TranslatePlugin::shown(mine, prefs, &host, true)));
    EXPECT_FALSE(stelvane::testing::waitFor(TranslatePlugin::shown(mine.withText("Hallo"), prefs, nullptr, true)))
        << "no text services: nothing";
    // The prefs were made before this write and still have to see it, so settings are read at the
    // time of the call.
    store.write("plugin_translate_auto", "off");
    MessageFacts theirs = mine;
    theirs.outgoing = false;
    EXPECT_FALSE(stelvane::testing::waitFor(TranslatePlugin::shown(theirs, prefs, &host, false)));
    // Has to come before the last check, which does reach the host.
    EXPECT_TRUE(host.asked.isEmpty());
    // "auto" governs only translations that come by themselves; asking from the menu still works
    // with it off.
    EXPECT_TRUE(stelvane::testing::waitFor(TranslatePlugin::shown(theirs, prefs, &host, true))) << "asked from the menu";
}
