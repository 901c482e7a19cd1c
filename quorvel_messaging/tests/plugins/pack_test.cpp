/*
 * Drives packs from JSON bytes through the parser, the plug-in, the registry and a recording host,
 * and checks what comes out at each stage. PackRig wires one pack to an in-memory store and a
 * clock the test sets. Most tests go through the registry; others call the plug-in's own passes,
 * to compare them with the shared index or to time them. Time is handed in as microseconds, so
 * strikes and the limits on copying and saying are tested without real delays.
 */
#include "quorvel_messaging/plugins/pack/pack_plugin.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/pack_fixture.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_tests;
using stelvane::Json;

namespace {

// One pack ready to run. The host points at the store, and the clock and error callbacks capture
// this, so a rig has to stay where it was built.
struct PackRig {
    explicit PackRig(const Json &j = billsPackJson())
    {
        const PackParse parsed = Manifest::parsePack(bytesOf(j));
        // Reports each issue that parsePack() lists as a failure, not just those that errors()
        // would return.
        for (const PackIssue &i : parsed.issues)
            ADD_FAILURE() << i.code.toStdString() << " at " << i.path.toStdString() << ": " << i.message.toStdString();
        pack = *parsed.pack;
        make();
    }
    // Takes a pack made in memory, so a test can run one that the parser would report errors for.
    explicit PackRig(std::shared_ptr<const PluginPack> p) : pack(std::move(p)) { make(); }
    // Shared by both constructors. The switch key and the host's id are fixed to "xbills", so a
    // rig fits packs whose id is "bills".
    void make()
    {
        PackPluginDeps deps;
        deps.onError = [this](const PackPlugin &, const QString &e) { errors << e; };
        deps.contactsReadable = [] { return true; };
        // Reads the field at each call, so a test moves time by changing now.
        deps.nowMicros = [this] { return now; };
        plugin = std::make_shared<PackPlugin>(pack, deps);
        registry = std::make_unique<PluginRegistry>(QList<std::shared_ptr<QuorvelPlugin>>{plugin});
        store.write("plugin_xbills", "on");
        host = std::make_unique<RecordingHost>(&store, "xbills");
    }
    TagSet tag(const MessageFacts &f) { return registry->classify(f, &store); }
    // Runs the action on the recording host and waits for its task, so the host's list is complete
    // when this returns.
    void press(const PluginAction &a)
    {
        auto run = a.run(host.get());
        stelvane::testing::waitFor(std::move(run));
    }

    std::shared_ptr<const PluginPack> pack;
    std::shared_ptr<PackPlugin> plugin;
    std::unique_ptr<PluginRegistry> registry;
    // Declared ahead of host, which keeps a plain pointer to it: members are destroyed in reverse
    // order, so the host goes first.
    MemoryStore store;
    std::unique_ptr<RecordingHost> host;
    QStringList errors;
    // Microseconds: the clock starts at 1,000 seconds and moves only when a test changes it.
    qint64 now = 1'000'000'000;
};

// Gives the codes of the errors alone. Callers ask whether a code is among them, since one change
// may break more than one rule.
QStringList issueCodes(const Json &j)
{
    QStringList out;
    for (const PackIssue &i : Manifest::parsePack(bytesOf(j)).errors())
        out << i.code;
    return out;
}

} // namespace

// Parses the pack behind a UTF-8 byte order mark, then a second time without the mark and with the
// keys inserted last to first. Both must give the same hash.
TEST(PackParsing, TheBillsPackAndItsCanonicalBytes) {
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + bytesOf(billsPackJson());
    const PackParse p = Manifest::parsePack(bytes);
    ASSERT_TRUE(p.pack) << (p.issues.isEmpty() ? "" : p.issues.front().message.toStdString());
    EXPECT_EQ((*p.pack)->registryId().toStdString(), "xbills");
    EXPECT_EQ((*p.pack)->tagRules.size(), 3);
    // Canonical bytes are the sorted form, whatever the order written.
    ASSERT_TRUE(p.canonical);
    // The fixture writes no description, so the check allows for a canonical form that adds one:
    // it would sort ahead of "format".
    EXPECT_TRUE(p.canonical->startsWith("{\"description\"") || p.canonical->startsWith("{\"format\""));
    Json reordered;
    const Json j = billsPackJson();
    std::vector<std::string> keys;
    for (auto &[k, v] : j.items())
        keys.push_back(k);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        reordered[*it] = j[*it];
    const PackParse q = Manifest::parsePack(bytesOf(reordered));
    EXPECT_EQ(q.sha256, p.sha256);
    // The hash covers the canonical bytes, not the bytes handed in, and is kept as hex text.
    EXPECT_EQ(p.sha256->toStdString(),
              stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(*p.canonical)).toStdString());
}

// Each row makes one change to a pack that is valid without it, so the expected code can be put
// down to that change.
TEST(PackParsing, EveryLimitAndPermissionIsChecked) {
    // Gives each change its own copy of the pack, so the rows do not add up.
    const auto with = [](const std::function<void(Json &)> &change) {
        Json j = billsPackJson();
        change(j);
        return j;
    };
    // The address ending in "pax" differs from the declared link by one letter, which shows that a
    // matching host alone is not enough for a button. The "bad_text" row puts a right-to-left
    // override, U+202E, into the name.
    const struct {
        Json pack;
        const char *code;
    } cases[] = {
        {with([](Json &j) { j["id"] = "spam"; }), "reserved_id"},
        {with([](Json &j) { j["id"] = "1bills"; }), "bad_id"},
        {with([](Json &j) { j["script"] = "alert(1)"; }), "unknown_key"},
        {with([](Json &j) { j["version"] = "1.2"; }), "bad_version"},
        {with([](Json &j) { j["permissions"] = {"copy", "move", "markread", "mute", "links"}; }), "needs_permission"}, // sections need sort
        {with([](Json &j) { j["permissions"] = {"sort", "copy", "move", "markread", "links"}; }), "needs_permission"}, // incoming mute
        {with([](Json &j) { j["permissions"] = {"sort", "move", "markread", "mute", "links"}; }), "needs_permission"}, // copy button
        {with([](Json &j) { j["rules"]["buttons"][2]["url"] = "https://bills.example.com/pax"; }), "bad_url"},
        {with([](Json &j) { j["links"] = {"https://127.0.0.1/pay"}; }), "bad_url"},
        {with([](Json &j) { j["links"] = {"https://bills.example.com:8443/pay"}; }), "bad_url"},
        {with([](Json &j) { j["links"] = {"http://bills.example.com/pay"}; }), "bad_url"},
        {with([](Json &j) { j["links"] = {"https://xn--bcher-kva.example/pay"}; }), "bad_url"},
        {with([](Json &j) { j["rules"]["tags"][0]["any"] = {"pay {(.*)*}"}; }), "phrase_bad_token"},
        {with([](Json &j) { j["rules"]["tags"][2]["when"]["tagged"] = {"later"}; }), "unknown_tag"},
        {with([](Json &j) { j["rules"]["buttons"][1]["to"] = "elsewhere"; }), "bad_to"},
        {with([](Json &j) { j["rules"]["sections"][0]["icon"] = "skull"; }), "unknown_icon"},
        {with([](Json &j) { j["name"] = "Bills\u202Egnp"; }), "bad_text"},
        {with([](Json &j) { j["rules"]["incoming"][0]["setting"] = "mine"; }), "unknown_setting"},
        {with([](Json &j) {
             // Nine phrases of two characters, "a0" to "a8", in a single rule: each could pass
             // alone, and it is their number that is refused.
             Json many = Json::array();
             for (int i = 0; i < 9; ++i)
                 many.push_back("a" + std::to_string(i));
             j["rules"]["tags"][0]["any"] = many;
         }),
         "too_many_short_phrases"},
        {with([](Json &j) { j["minApp"] = "99.0.0"; }), "needs_newer_app"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(issueCodes(c.pack).contains(c.code)) << c.code << " in " << issueCodes(c.pack).join(",").toStdString();

    // Here no pack may come back, and the code must be the first issue, not merely one of them.
    // 262,145 bytes is one over 256 KiB, and the nested row opens one object and 20 arrays, 21
    // levels in all.
    const struct {
        QByteArray bytes;
        const char *code;
    } raw[] = {
        {QByteArray(262145, ' '), "too_big"},
        {QByteArray("{\"id\": \"b\xff\"}"), "bad_utf8"},
        {QByteArray("[1]"), "bad_json"},
        {QByteArray("{\"a\":") + QByteArray(20, '[') + QByteArray(20, ']') + "}", "too_deep"},
        {QByteArray("{\"id\": "), "bad_json"},
    };
    for (const auto &c : raw) {
        const PackParse p = Manifest::parsePack(c.bytes);
        EXPECT_FALSE(p.pack);
        // Ends the test when no issue was given, because front() below needs a list that is not
        // empty.
        ASSERT_FALSE(p.issues.isEmpty());
        EXPECT_EQ(p.issues.front().code.toStdString(), c.code);
    }
    // 262,144 bytes is still read (and judged on its content).
    QByteArray padded = bytesOf(billsPackJson());
    // Spaces after the value are legal JSON, so the padding changes the size and nothing else. A
    // pack of 2,000 bytes would get 260,144 of them.
    padded += QByteArray(262144 - padded.size(), ' ');
    EXPECT_TRUE(Manifest::parsePack(padded).pack);
}

// Follows one text from its tags to its section, its row and a button press, then changes one fact
// at a time to find the texts that get no tags.
TEST(PackTagging, TagsSectionsRowsAndTheTextsAPackMaySee) {
    PackRig rig;
    const MessageFacts bill = strangerText("Your amount $42.10 due on Friday, overdue");
    const TagSet tags = rig.tag(bill);
    // "amount {amount} due" matches "amount $42.10 due", and a detail from "token" keeps what the
    // token matched, $42.10. "late" follows because "due" is tagged and the text holds "overdue".
    // "mine" stays out, as the store has no user words.
    EXPECT_EQ(tags.toText().toStdString(), "xbills.due ($42.10), xbills.late");
    const auto section = rig.registry->sectionOf(bill, tags, &rig.store);
    ASSERT_TRUE(section);
    // The registry's key is the plug-in's registry id, a 0 and the pack's own key: "xbills" + "0"
    // + "paid". A 0 fits as the divider because section ids may hold only lower-case letters and
    // digits.
    EXPECT_EQ(section->section.key.toStdString(), "xbills0paid");
    const auto look = rig.registry->look(*section, bill, tags, &rig.store);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->value.value_or("").toStdString(), "$42.10");
    EXPECT_EQ(look->caption.value_or("").toStdString(), "Due: $42.10");
    // The row names its end button by id, "copyamt". Pressing it must hand the host both the
    // filled-in text and the button's "say" as the toast.
    ASSERT_TRUE(look->end);
    rig.press(*look->end);
    EXPECT_EQ(rig.host->done.join(",").toStdString(), "copy:$42.10|Amount copied");

    // A contact's, a group's, an encrypted, an own or an outside text: no pack tags.
    const std::function<void(MessageFacts &)> hidden[] = {
        [](MessageFacts &f) { f.contact = true; },
        [](MessageFacts &f) { f.group = true; },
        [](MessageFacts &f) { f.encrypted = true; },
        [](MessageFacts &f) { f.outgoing = true; },
        [](MessageFacts &f) { f.network = "telegram"; },
        [](MessageFacts &f) { f.thread = -3; },
        [](MessageFacts &f) { f.senders = {"@bank"}; },
        [](MessageFacts &f) { f.senders = {"1", "2"}; },
    };
    // Each change is made on a fresh copy of the bill, so that one fact by itself has to be enough
    // to hide the text.
    for (const auto &change : hidden) {
        MessageFacts f = bill;
        change(f);
        EXPECT_TRUE(rig.tag(f).isEmpty());
        // Passes the tags of the visible bill on purpose: even with "due" present, the section
        // must turn the text away by its own check of the facts.
        EXPECT_FALSE(rig.registry->sectionOf(f, tags, &rig.store));
    }
    // A text that may hold a code is seen (tagged) but never sorted.
    const MessageFacts coded = strangerText("amount $5 due. Your code is 4821");
    const TagSet codedTags = rig.tag(coded);
    EXPECT_TRUE(codedTags.has("xbills.due"));
    EXPECT_FALSE(rig.registry->sectionOf(coded, codedTags, &rig.store));
}

TEST(PackTagging, RowTextsAreCutWithAnEllipsis) {
    Json j = billsPackJson();
    // A plain string makes the detail a fixed text. The phrase matched below, "bill due", has no
    // token to take one from.
    j["rules"]["tags"][0]["detail"] = std::string(30, 'w');
    PackRig rig(j);
    const MessageFacts bill = strangerText("bill due");
    const TagSet tags = rig.tag(bill);
    const auto look = rig.registry->look(*rig.registry->sectionOf(bill, tags, &rig.store), bill, tags, &rig.store);
    ASSERT_TRUE(look);
    // The limit of 24 counts the ellipsis: 30 letters become 23 and the mark, not 24 and the mark.
    EXPECT_EQ(look->value->size(), 24);
    EXPECT_EQ(*look->value, QString(23, 'w') + QChar(0x2026));
}

// A rule's senders are kept in their plain form; an entry that leaves nothing
// (punctuation only) stays as one that no sender matches, not as no filter.
TEST(PackTagging, ARuleForSendersMadeOfPunctuationMatchesNoOne) {
    // The list a rule filters senders by, and whether a text from strangerText()'s sender, 72975,
    // must then be tagged.
    struct Case {
        Json from;
        bool due;
    };
    // "(729) 75" and "729.75" both reduce to 72975 and match, while "729-00" reduces to 72900 and
    // does not. In the fourth row the empty "()" must not stop the entry beside it from matching.
    const Case cases[] = {
        {Json::array({"()"}), false},
        {Json::array({"()", "- . +"}), false},
        {Json::array({"(729) 75"}), true},
        {Json::array({"()", "729.75"}), true},
        {Json::array({"729-00"}), false},
    };
    for (const Case &c : cases) {
        Json j = billsPackJson();
        j["rules"]["tags"][0]["when"] = Json{{"from", c.from}};
        PackRig rig(j);
        EXPECT_EQ(rig.tag(strangerText("bill due")).has("xbills.due"), c.due) << c.from.dump();
    }
}

TEST(PackTagging, RulesAtLeastDetailsAndUserWords) {
    Json j = billsPackJson();
    // A rule for "due" stays in the new set, since the section still takes texts by that tag.
    j["rules"]["tags"] = Json::parse(R"([
      {"tag": "two", "any": ["alpha", "beta", "gamma"], "atLeast": 2},
      {"tag": "bare", "all": ["delta"]},
      {"tag": "dup", "any": ["delta"]},
      {"tag": "dup", "any": ["delta"], "detail": "second"},
      {"tag": "due", "wordsFrom": "mine", "detail": {"from": "token"}}
    ])");
    j["rules"]["sections"][0]["row"] = Json::object({{"value", "{tag:dup}"}});
    j["rules"]["buttons"][0]["text"] = "{tag:dup}";
    PackRig rig(j);
    // "gamma" is one word of the two that "two" asks for, so that tag stays out. Both "dup" rules
    // match, yet the tag shows once: the first rule has no detail, and the "second" of the later
    // one is kept.
    EXPECT_EQ(rig.tag(strangerText("gamma delta")).toText().toStdString(), "xbills.bare, xbills.dup (second)");
    EXPECT_EQ(rig.tag(strangerText("alpha beta")).toText().toStdString(), "xbills.two");

    // User words are plain text, cut to 60, at most 50; cached until they change.
    QStringList words;
    // Numbering starts at 0, so "word49" is the 50th word and "word50" the 51st, one on each side
    // of the limit.
    for (int i = 0; i < 51; ++i)
        words << "word" + QString::number(i);
    words[0] = QString(70, 'k');
    words[1] = "{amount}";
    rig.store.write("plugin_xbills_mine", words.join(","));
    // The word of 70 letters matches a text of 60 only because it was cut; uncut, it would be
    // longer than the text.
    EXPECT_TRUE(rig.tag(strangerText(QString(60, 'k'))).has("xbills.due"));
    EXPECT_FALSE(rig.tag(strangerText("$5")).has("xbills.due"));          // a brace word is literal
    EXPECT_TRUE(rig.tag(strangerText("{amount}")).has("xbills.due"));
    EXPECT_TRUE(rig.tag(strangerText("word49")).has("xbills.due"));
    EXPECT_FALSE(rig.tag(strangerText("word50")).has("xbills.due"));      // the 51st word
    // The list now holds this one word, which was past the limit before, so the next match shows
    // that the cached words were replaced.
    rig.store.write("plugin_xbills_mine", "word50");
    EXPECT_TRUE(rig.tag(strangerText("word50")).has("xbills.due"));
    // Only the first 2000 characters are searched.
    EXPECT_FALSE(rig.tag(strangerText(QString(1995, 'a') + " word50")).has("xbills.due"));
    // With 1990 letters and a space, the word takes places 1992 to 1997 and is found. With 1995 it
    // takes places 1997 to 2002, so the cut at 2000 splits it.
    EXPECT_TRUE(rig.tag(strangerText(QString(1990, 'a') + " word50")).has("xbills.due"));
}

// Packs sharing one word index tag exactly as each pack's plain pass, which
// searches every phrase: several words, word edges, case, a token without
// a whole word, rules needing no phrase, user words, a pack switched off.
TEST(PackTagging, TheSharedIndexTagsAsThePlainPass) {
    // Builds a pack from an id and tag rules. Each pack has the setting "mine", so that a rule may
    // take its phrases from user words.
    const auto parse = [](const char *id, const char *rules) {
        Json j = billsPackJson();
        j["id"] = id;
        j["settings"] = Json::parse(R"([{"type": "words", "key": "mine", "label": "Mine"}])");
        j["rules"] = Json::object({{"tags", Json::parse(rules)}});
        // With the sections, buttons and incoming rules replaced, nothing is left in the pack that
        // needs a permission or a link.
        j.erase("permissions");
        j.erase("links");
        const PackParse parsed = Manifest::parsePack(bytesOf(j));
        EXPECT_TRUE(parsed.pack) << id;
        return *parsed.pack;
    };
    // The plug-ins below are all handed this one index, so a phrase credited to the wrong pack
    // shows up as a wrong tag.
    const auto index = std::make_shared<PackTagIndex>();
    PackPluginDeps deps;
    deps.contactsReadable = [] { return true; };
    deps.index = index;
    // A pack made and dropped first leaves a gap in the index's numbers.
    std::make_shared<PackPlugin>(parse("gone", R"([{"tag": "g", "any": ["invoice due"]}])"), deps).reset();
    // "calm" only forbids a word, so it has to be judged even when the index finds no phrase at
    // all, as with "nothing here". A pass that looked just at rules with a found phrase would lose
    // it. The packs "alpha" and "off" share the phrase "invoice due", so finding it must not bring
    // in the one switched off.
    QList<std::shared_ptr<PackPlugin>> packs{
        std::make_shared<PackPlugin>(parse("alpha", R"([
          {"tag": "due", "any": ["invoice due", "bill  paid"]},
          {"tag": "amt", "any": ["total {amount}"], "detail": {"from": "token"}},
          {"tag": "order", "any": ["Re-Order now"], "detail": {"from": "match"}}])"), deps),
        std::make_shared<PackPlugin>(parse("beta", R"([
          {"tag": "x", "any": ["x{word}"], "detail": {"from": "match"}},
          {"tag": "calm", "none": ["urgent"]},
          {"tag": "both", "all": ["alpha", "beta"]}])"), deps),
        std::make_shared<PackPlugin>(parse("off", R"([{"tag": "due", "any": ["invoice due"]}])"), deps),
        std::make_shared<PackPlugin>(parse("gamma", R"([
          {"tag": "two", "any": ["alpha", "beta", "gamma"], "atLeast": 2},
          {"tag": "mine", "wordsFrom": "mine", "detail": {"from": "match"}},
          {"tag": "late", "when": {"tagged": ["two"]}, "all": ["late fee"]}])"), deps)};
    // The registry takes pointers to the base type, while packs keeps the derived one because
    // tagPass() is called on it below.
    QList<std::shared_ptr<QuorvelPlugin>> all(packs.begin(), packs.end());
    PluginRegistry registry(all);
    MemoryStore store;
    for (const auto &p : packs)
        store.write(PluginRegistry::switchKey(*p), p->id() == "xoff" ? "off" : "on");
    // Two user words, split at the comma, with capitals and an accent, so that case is tested on
    // the user's side as well as in the texts.
    store.write("plugin_xgamma_mine", "Gamma Ray, éCole");

    // In the last text, 1998 letters and a space leave room for one more character before the
    // limit of 2000, so the phrase behind them is cut apart.
    const QString texts[] = {"Invoice DUE today", "invoiced due", "your invoice\tdue", "BILL   paid",
                             "pre-invoice due!", "total $42.10 now", "xhello there", "nothing here", "",
                             "alpha beta", "urgent: alpha, beta", "gamma ray and BETA", "re-order now please",
                             "reorder now", "ÉCOLE alpha gamma late fee", "İnvoice due", "invoice-due",
                             QString(1998, u'a') + " invoice due"};
    // One Tagging serves all the texts in turn, so anything left over from one text would show as
    // a difference in a later one.
    PluginRegistry::Tagging tagging = registry.tagging(&store);
    for (const QString &text : texts) {
        const MessageFacts f = strangerText(text);
        const TagSet indexed = tagging.classify(f);
        QList<Tag> plain;
        // The plain pass reads the text through the index's own preparedSource(), so that a
        // difference comes from the search and not from the input.
        const auto prepared = stelvane::plugin_kit::PreparedText::of(PackTagIndex::preparedSource(text));
        for (const auto &p : packs) {
            // tagPass() is called past the registry, so the pack switched off has to be left out
            // by hand for the two lists to agree.
            if (p->id() == "xoff")
                continue;
            for (const auto &[name, detail] : p->tagPass(prepared, f, registry.prefsOf(*p, &store)))
                plain << Tag{p->id() + u'.' + name, detail};
        }
        // Comparing the text form checks the details and the order of the tags as well as their
        // names.
        EXPECT_EQ(indexed.toText().toStdString(), TagSet(plain).toText().toStdString()) << text.left(40).toStdString();
        for (const QString &name : indexed.names())
            EXPECT_FALSE(name.startsWith("xoff.")) << text.toStdString();
    }
    // The table is no trivial one: it gives many of the tags.
    const TagSet some = tagging.classify(strangerText("Invoice DUE, total $3, alpha beta late fee, xo"));
    // "$3" is the token of "total {amount}", and "xo" is the whole match of "x{word}". "alpha" and
    // "beta" together give "both" and reach the two words that "two" needs; "late" then follows
    // from "two" and "late fee". "calm" is there because "urgent" is not.
    EXPECT_EQ(some.toText().toStdString(),
              "xalpha.due, xalpha.amt ($3), xbeta.x (xo), xbeta.calm, xbeta.both, xgamma.two, xgamma.late");
}

TEST(PackTagging, TheIndexKnowsWordsThatFoldToAscii) {
    // Words a phrase writes outside ASCII but that fold into it (the kelvin
    // sign, a long s) still let the shared index find them in ASCII texts,
    // beside a pack whose words are all ASCII and one whose are not.
    const auto packOf = [](const char *id, const QString &phrase) {
        Json j = billsPackJson();
        j["id"] = id;
        j["rules"] = Json::object({{"tags", Json::array({{{"tag", "t"}, {"any", Json::array({phrase.toStdString()})}}})}});
        j.erase("permissions");
        j.erase("links");
        const PackParse parsed = Manifest::parsePack(bytesOf(j));
        EXPECT_TRUE(parsed.pack) << id;
        return *parsed.pack;
    };
    const QString texts[] = {"KELVIN rise", "kelvin rise", "the kelvin rises", "Seven sale", "café open", "CAFÉ OPEN",
                             "cafe open", "order now"};
    // Each round builds a new index, so the two folded phrases are tested once beside a pack in
    // plain ASCII and once beside one with an accent.
    for (const QString &third : {QStringLiteral("order now"), QStringLiteral("café open")}) {
        const auto index = std::make_shared<PackTagIndex>();
        PackPluginDeps deps;
        deps.contactsReadable = [] { return true; };
        deps.index = index;
        // The kelvin sign U+212A and the long s U+017F are written as escapes, since on screen the
        // first can hardly be told from a K.
        QList<std::shared_ptr<PackPlugin>> packs{std::make_shared<PackPlugin>(packOf("kelvin", QStringLiteral("\u212Aelvin rise")), deps),
                                                 std::make_shared<PackPlugin>(packOf("longs", QStringLiteral("seven \u017Fale")), deps),
                                                 std::make_shared<PackPlugin>(packOf("third", third), deps)};
        QList<std::shared_ptr<QuorvelPlugin>> all(packs.begin(), packs.end());
        PluginRegistry registry(all);
        MemoryStore store;
        for (const auto &p : packs)
            store.write(PluginRegistry::switchKey(*p), "on");
        PluginRegistry::Tagging tagging = registry.tagging(&store);
        for (const QString &text : texts) {
            const MessageFacts f = strangerText(text);
            QList<Tag> plain;
            const auto prepared = stelvane::plugin_kit::PreparedText::of(PackTagIndex::preparedSource(text));
            for (const auto &p : packs) {
                for (const auto &[name, detail] : p->tagPass(prepared, f, registry.prefsOf(*p, &store)))
                    plain << Tag{p->id() + u'.' + name, detail};
            }
            EXPECT_EQ(tagging.classify(f).toText().toStdString(), TagSet(plain).toText().toStdString())
                << text.toStdString() << " / " << third.toStdString();
        }
    }
    // The plain pass itself finds them (the table above is not all empty).
    const auto kelvin = stelvane::plugin_kit::Phrase::compile(QStringLiteral("\u212Aelvin rise"));
    // If the index and the plain pass both missed the kelvin sign, they would agree and the loop
    // above would still pass.
    EXPECT_TRUE(kelvin.matches(stelvane::plugin_kit::PreparedText::of("KELVIN rise")));
}

// Looks at the guard in three ways: a pack timed through classify(), strikes set directly at
// chosen times, and many quick texts added up through count().
TEST(PackGuard, StrikesPauseASlowPackOnAnInjectedClock) {
    PackRig rig;
    // Every tagging pass "takes" 25 ms: the clock moves as the pack reads it.
    int reads = 0;
    PackPluginDeps deps;
    deps.contactsReadable = [] { return true; };
    // The first read gives now, the second and third now + 25,000, the fourth now + 50,000. Each
    // pair of reads, a start and an end, is thus 25 ms apart, and no time passes between one pair
    // and the next.
    deps.nowMicros = [&] { return rig.now + ((reads++ + 1) / 2) * 25'000; };
    auto slow = std::make_shared<PackPlugin>(rig.pack, deps);
    const PluginPrefs prefs(&rig.store, "xbills", true);
    const MessageFacts bill = strangerText("bill due");
    // The first text after creation is never counted, however slow.
    slow->classify(bill, prefs);
    EXPECT_EQ(slow->strikes(), 0);
    for (int i = 1; i <= 4; ++i) {
        rig.now += 2'000'000; // apart, so each window stays small
        // Starts the pairs of reads afresh, so that the clock's offset does not grow from round to
        // round.
        reads = 0;
        // A slow pass below the limit still gives its tags; the strike is only noted.
        EXPECT_FALSE(slow->classify(bill, prefs).isEmpty());
        EXPECT_EQ(slow->strikes(), i);
        EXPECT_FALSE(slow->paused());
    }
    rig.now += 2'000'000;
    reads = 0;
    // The pass that brings the fifth strike loses its own tags too, not just the passes after it.
    EXPECT_TRUE(slow->classify(bill, prefs).isEmpty()); // the fifth strike pauses it
    EXPECT_TRUE(slow->paused());

    // Strikes 10 minutes old or older are dropped first.
    auto spaced = std::make_shared<PackPlugin>(rig.pack, PackPluginDeps{});
    // Strikes at 0, 1, 2 and 3 seconds, one short of a pause.
    for (int i = 0; i < 4; ++i)
        spaced->strike(qint64(i) * 1'000'000);
    // At 600 seconds the strike at 0 is dropped before the new one is added: 4 - 1 + 1 = 4, so
    // there is no pause.
    spaced->strike(600'000'000); // the first is exactly 10 minutes older
    EXPECT_FALSE(spaced->paused());
    EXPECT_EQ(spaced->strikes(), 4);
    // At 600.5 seconds the strike at 1 second is 599.5 seconds old and still counts: 4 + 1 = 5
    // pauses the pack.
    spaced->strike(600'500'000);
    EXPECT_TRUE(spaced->paused());

    // A window of many quick texts adding up to over 100 ms at 1 ms each strikes once.
    auto busy = std::make_shared<PackPlugin>(rig.pack, PackPluginDeps{});
    // 101 texts of 1 ms, stamped 100 microseconds apart, make 101 ms, just over the limit, though
    // none of them is slow by itself.
    for (int i = 0; i < 101; ++i)
        busy->count(5'000'000 + i * 100, 1'000);
    EXPECT_EQ(busy->strikes(), 1);
    // These stamps run from 5.1 to just under 5.12 seconds. They add 200 ms more to a window that
    // has already struck, and must not strike it again.
    for (int i = 0; i < 200; ++i)
        busy->count(5'100'000 + i * 100, 1'000);
    EXPECT_EQ(busy->strikes(), 1);
}

// Calls a gate bound to the pack and to conversation 7, then checks both sides: the refusals
// gathered in rig.errors and the calls that reached the recording host.
TEST(PackGatedHost, RefusesWhatThePackMayNotDo) {
    PackRig rig;
    const MessageFacts bill = strangerText("amount $3 due", 7);
    GatedHost gated(rig.host.get(), rig.plugin, 7);

    // Differs from the declared link in its last letter and is refused; the exact address below
    // goes through.
    auto link = gated.openLink("https://bills.example.com/pax");
    stelvane::testing::waitFor(std::move(link));
    auto good = gated.openLink("https://bills.example.com/pay");
    stelvane::testing::waitFor(std::move(good));
    // Eleven copies at one clock time: ten reach the host and the eleventh is refused.
    for (int i = 0; i < 11; ++i)
        gated.copy("c" + QString::number(i), "ok");
    rig.now += 60'000'000; // a minute later copies are allowed again
    gated.copy("later", "ok");
    gated.say("one");
    // 1,499 ms after "one" is still too soon. One more millisecond makes 1,500, and "three"
    // passes; the refused "two" does not start the wait again.
    rig.now += 1'499'000;
    gated.say("two");
    rig.now += 1'000;
    gated.say("three");
    // The first move names another plug-in's section and the second another conversation, so both
    // are refused. The pack's own section and the main list, given as no section, are allowed.
    gated.move(7, "xother0tab");
    gated.move(8, "xbills0paid");
    gated.move(7, "xbills0paid");
    gated.move(7, std::nullopt);
    auto del = gated.deleteThread(7);
    stelvane::testing::waitFor(std::move(del));
    gated.present([] {});
    // The pack does declare "markread", so this refusal comes from the conversation: 8 is not the
    // one the gate is bound to.
    auto mark = gated.markRead(8);
    stelvane::testing::waitFor(std::move(mark));
    gated.write("no write permission");

    // Refusals come in the order of the calls, so the joined text fixes both their order and their
    // number, nine.
    EXPECT_EQ(rig.errors.join(" / ").toStdString(),
              "link refused for xbills / copy refused for xbills / say refused for xbills / move refused for xbills / "
              "move refused for xbills / deleteThread refused for xbills / present refused for xbills / "
              "markread refused for xbills / write refused for xbills");
    // One link, ten copies, the later copy, two says and two moves: 16 calls, with nothing
    // recorded for a refused one.
    EXPECT_EQ(rig.host->done.size(), 1 + 10 + 1 + 2 + 2);
    EXPECT_EQ(rig.host->done.front().toStdString(), "link:https://bills.example.com/pay");
    EXPECT_TRUE(rig.host->done.contains("copy:later|ok"));
    EXPECT_TRUE(rig.host->done.contains("say:three"));
    EXPECT_TRUE(rig.host->done.contains("move:7:main"));

    // Buttons are offered by slot and run through the gate.
    ConversationPlace place{bill, rig.tag(bill), std::nullopt};
    const auto menu = rig.registry->actions("list.conversation.menu", place, &rig.store);
    ASSERT_EQ(menu.size(), 1);
    rig.press(menu.front().action);
    // The button's "to" holds the pack's own key, "paid", but the host must be given the
    // registry's key. The conversation, 7, comes from the facts of the place.
    EXPECT_EQ(rig.host->done.back().toStdString(), "move:7:xbills0paid");
    // Two buttons name this slot, "copyamt" and "hello".
    EXPECT_EQ(rig.registry->actions("conversation.header", place, &rig.store).size(), 2);
    const auto message = rig.registry->actions("conversation.message.menu", MessagePlace{bill, place.tags}, &rig.store);
    ASSERT_EQ(message.size(), 1);
    EXPECT_EQ(message.front().action.label.toStdString(), "Pay");
}

TEST(PackRunTime, UndeclaredSortAndIncomingActNotEvenPastTheChecker) {
    // A pack made without the checker: its section and its rules still need
    // their permissions when they run.
    auto pack = std::make_shared<PluginPack>(**Manifest::parsePack(bytesOf(billsPackJson())).pack);
    // Leaves the section and the incoming rule in place while taking away "sort" and "mute", a
    // state that parsePack() answers with "needs_permission".
    pack->permissions = {PackPermission::copy};
    const std::shared_ptr<const PluginPack> bare = pack;
    PackRig rig{bare};
    // With the toggle on, the missing permission is what keeps the incoming rule below from
    // acting.
    rig.store.write("plugin_xbills_quiet", "on");
    const MessageFacts bill = strangerText("bill due");
    const TagSet tags = rig.tag(bill);
    // Tagging itself needs no permission, so "due" is still given.
    EXPECT_TRUE(tags.has("xbills.due"));
    EXPECT_FALSE(rig.registry->sectionOf(bill, tags, &rig.store));
    // Calls the rule straight from the plug-in, past the registry, so the plug-in has to check the
    // permission itself. The section passed is the one the rule names, so that condition is met.
    EXPECT_TRUE(rig.plugin->incoming().front()(bill, tags, QString("xbills0paid"), PluginPrefs(&rig.store, "xbills", true)).isEmpty());

    // With its permissions, the incoming rule mutes once its toggle holds "on".
    PackRig allowed;
    const TagSet t2 = allowed.tag(bill);
    EXPECT_TRUE(allowed.registry->incoming(bill, t2, &allowed.store).isEmpty()); // toggle off by default
    allowed.store.write("plugin_xbills_quiet", "on");
    // No section is passed here, unlike in the direct call above: the registry has to find that
    // the text belongs to "paid".
    const auto in = allowed.registry->incoming(bill, t2, &allowed.store);
    ASSERT_EQ(in.size(), 1);
    EXPECT_EQ(in.front().action, IncomingAction::MuteNotification);
}
