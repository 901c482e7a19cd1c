/*
 * Turns the bytes of a plug-in pack into a checked PluginPack, decides which messages a pack may
 * see or act on, and words what a pack adds and reaches for its user. Parsing passes one Walk
 * through the read functions; a bad value is noted there with its path and reading mostly goes on,
 * so one run can report many issues. PackNames carries setting, tag and section names between
 * those functions. Order matters: permissions, links and settings must be read before the rules
 * that refer to them. A pack is handed out only when no issue of error severity was noted.
 */
#include "quorvel_messaging/plugins/pack/plugin_pack.h"

#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/kit_ids.h"
#include "stelvane_plugin_kit/png_rules.h"

#include <QHostAddress>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace quorvel {

using stelvane::Json;
using stelvane::plugin_kit::KitIds;
using stelvane::plugin_kit::Phrase;
using stelvane::plugin_kit::PhraseError;
using stelvane::plugin_kit::Versions;

// Copies out the issues of error severity, in the order found. parsePack hands out a pack only
// when this list is empty, so an issue of another severity would be reported without refusing the
// pack.
QList<PackIssue> PackParse::errors() const
{
    QList<PackIssue> out;
    for (const PackIssue &i : issues) {
        if (i.severity == PackSeverity::error)
            out << i;
    }
    return out;
}

// Built once, on the first call, and returned by reference to the same list afterwards. iconOf and
// readLooks refuse a name that isn't here, so taking one out makes packs that use it fail to
// parse. "puzzle" must stay, as readLooks falls back on it.
const QStringList &Manifest::iconNames()
{
    static const QStringList names = {
        "activity", "alarm-clock", "bell", "book", "calendar", "car", "check", "check-check", "clock", "copy",
        "credit-card", "eye", "file-text", "flag", "folder-input", "gift", "globe", "graduation-cap", "heart",
        "home", "inbox", "info", "link", "list-filter", "mail", "map-pin", "megaphone", "package", "pencil",
        "phone", "pill", "plane", "puzzle", "receipt", "shield-check", "shopping-bag", "sparkles", "star",
        "tag", "ticket", "trash", "truck", "utensils", "wallet", "wrench"};
    return names;
}

// Works like iconNames. "rose" has to stay in the list: readLooks uses it when a pack gives no hue
// and then checks it against this list like a given one.
const QStringList &Manifest::hueNames()
{
    static const QStringList names = {"rose", "red", "orange", "amber", "green", "mint", "cyan",
                                      "blue", "indigo", "purple", "magenta", "slate"};
    return names;
}

// The one place that ties a permission to its word. readLists goes the other way by trying the
// enum values here until the word matches, so a new permission needs a case in this switch before
// a pack can ask for it.
QString Manifest::permissionWord(PackPermission p)
{
    switch (p) {
    case PackPermission::sort: return QStringLiteral("sort");
    case PackPermission::move: return QStringLiteral("move");
    case PackPermission::markRead: return QStringLiteral("markread");
    case PackPermission::mute: return QStringLiteral("mute");
    case PackPermission::copy: return QStringLiteral("copy");
    case PackPermission::write: return QStringLiteral("write");
    case PackPermission::links: return QStringLiteral("links");
    }
    // A value without a case gives an empty text. It can't match a pack's permission word, because
    // Walk::texts refuses empty entries.
    return {};
}

namespace {

const QStringList kLabelKeys = {"bills", "codes", "deliveries", "events", "filters", "health", "language", "money",
                                "quiet", "replies", "safety", "school", "shopping", "sorting", "travel", "work"};
// The order counts: readLooks casts a shelf's position in this list to PluginShelf, so "safety"
// becomes the value 1. Moving or inserting a shelf here needs the same change in the enum.
const QStringList kShelves = {"organise", "safety", "messages", "tools", "networks"};
// These names are spelled out again in packAdds, and "row" in readButtons and checkRowButtons, so
// a renamed slot has to change in all of them.
const QStringList kSlots = {"row", "list.conversation.menu", "conversation.header", "conversation.message.menu"};
// A verb that needs a permission must also have an entry in the table inside readButtons; being in
// this list alone lets it through without one.
const QStringList kVerbs = {"say", "copy", "write", "markread", "move", "link"};

// Accepts ASCII lower-case letters and digits with a letter first, up to the given length: with a
// limit of 24, "go2" passes while "2go", "Go" and an empty text fail.
bool idShaped(const QString &s, int most)
{
    // The empty test has to come first, because s[0] may not be read on an empty text.
    if (s.isEmpty() || s.size() > most || !(s[0] >= u'a' && s[0] <= u'z'))
        return false;
    for (QChar c : s) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// No control, invisible or direction-changing characters; line breaks only
// where allowed.
bool textOk(const QString &text, bool lines)
{
    // Goes through UTF-16 units, not whole characters. An emoji outside the first 65,536 code
    // points arrives as two surrogates, whose category isn't in the refused set, so it passes; a
    // zero-width joiner is Other_Format and is refused.
    for (QChar c : text) {
        // The line feed must be let through before the category is looked at, since it is a
        // control character itself. Tabs and carriage returns are refused even where line breaks
        // are allowed.
        if (lines && c == u'\n')
            continue;
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph || cat == QChar::Other_NotAssigned || cat == QChar::Other_PrivateUse)
            return false;
    }
    return true;
}

// Counts nested containers: a plain value is 0 and an object or array is one more than its deepest
// child. An empty object gives 1 and {"a": [1]} gives 2. parsePack refuses anything over 8.
int depthOf(const Json &v)
{
    int inner = 0;
    if (v.is_object() || v.is_array()) {
        for (const auto &child : v)
            inner = std::max(inner, depthOf(child));
        return inner + 1;
    }
    return 0;
}

// Collects the issues of one parse and holds the typed readers that all the read functions share.
// A reader that finds a wrong value notes an error and returns nothing, and the caller then puts
// in a default and carries on. A path names the place in the pack, with an empty path for the root
// object.
class Walk {
public:
    QList<PackIssue> issues;
    // Both counters grow over all the tag rules of a pack, in phrases(). parsePack holds them
    // against its limits of 200 and 8 once the rules have been read.
    int phraseCount = 0;
    int phrasesWithoutWord = 0;

    void error(const QString &code, const QString &path, const QString &message)
    {
        issues << PackIssue{code, path, message, PackSeverity::error};
    }

    // Reports every key of the object that isn't listed, so a misspelled optional key shows up as
    // an error and isn't silently ignored. The value must be an object, which callers make sure of
    // first. A new pack key has to be added to the list at the matching call.
    void keysOnly(const Json &obj, const QString &path, const QStringList &keys)
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const QString k = stelvane::toQString(it.key());
            if (!keys.contains(k))
                error(QStringLiteral("unknown_key"), join(path, k), QStringLiteral("\"%1\" isn't part of a pack.").arg(k));
        }
    }

    // With an empty path the key stands alone, so root keys read "name", not ".name". Deeper ones
    // build up with at(): "rules.tags[0]" and "when" give "rules.tags[0].when".
    static QString join(const QString &path, const QString &key) { return path.isEmpty() ? key : path + u'.' + key; }
    static QString at(const QString &path, int i) { return path + u'[' + QString::number(i) + u']'; }

    // Reads one text and tests it in turn for presence, type, length and characters, stopping at
    // the first that fails. Nothing comes back both for an absent optional key and for a refused
    // value; only the noted issue tells them apart. Callers that need a plain text use value_or
    // with a default.
    std::optional<QString> text(const Json &obj, const char *key, const QString &path, int least, int most,
                                bool required, bool lines = false)
    {
        const QString p = join(path, QString::fromLatin1(key));
        if (!obj.contains(key)) {
            if (required)
                error(QStringLiteral("missing"), p, QStringLiteral("\"%1\" is missing.").arg(QString::fromLatin1(key)));
            return std::nullopt;
        }
        const Json &v = obj[key];
        if (!v.is_string()) {
            error(QStringLiteral("bad_type"), p, QStringLiteral("\"%1\" must be a text.").arg(QString::fromLatin1(key)));
            return std::nullopt;
        }
        const QString t = stelvane::toQString(v.get<std::string>());
        // Both bounds are inclusive and count UTF-16 units, so an emoji made of a surrogate pair
        // counts as two.
        if (t.size() < least || t.size() > most) {
            error(QStringLiteral("bad_length"), p,
                  QStringLiteral("\"%1\" must be %2 to %3 characters.").arg(QString::fromLatin1(key)).arg(least).arg(most));
            return std::nullopt;
        }
        if (!textOk(t, lines)) {
            error(QStringLiteral("bad_text"), p,
                  QStringLiteral("\"%1\" holds a character a pack can't show.").arg(QString::fromLatin1(key)));
            return std::nullopt;
        }
        return t;
    }

    // Reads a list of texts. A missing key is no error, and a list of the wrong type or size is
    // refused as a whole, but a single bad entry is noted and left out while the others are kept.
    // The result can therefore be shorter than the least count asked for, even empty, which is why
    // some callers test for emptiness again.
    std::optional<QStringList> texts(const Json &obj, const char *key, const QString &path, int least, int most,
                                     int eachMost)
    {
        const QString p = join(path, QString::fromLatin1(key));
        if (!obj.contains(key))
            return std::nullopt;
        const Json &v = obj[key];
        if (!v.is_array() || int(v.size()) < least || int(v.size()) > most) {
            error(QStringLiteral("bad_list"), p,
                  QStringLiteral("\"%1\" must be a list of %2 to %3 texts.").arg(QString::fromLatin1(key)).arg(least).arg(most));
            return std::nullopt;
        }
        QStringList out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_string()) {
                error(QStringLiteral("bad_type"), at(p, int(i)), QStringLiteral("Each entry must be a text."));
                continue;
            }
            const QString t = stelvane::toQString(v[i].get<std::string>());
            if (t.isEmpty() || t.size() > eachMost || !textOk(t, false)) {
                error(QStringLiteral("bad_text"), at(p, int(i)),
                      QStringLiteral("Each entry is 1 to %1 plain characters.").arg(eachMost));
                continue;
            }
            out << t;
        }
        return out;
    }

    // Compiles the texts under the key into phrases of at most 120 characters. A PhraseError is
    // caught per phrase and turned into an issue with its own code, so one bad phrase doesn't end
    // the parse. An absent key and an empty list both give an empty result; readTagRules keeps
    // them apart with hadAny.
    QList<Phrase> phrases(const Json &obj, const char *key, const QString &path, int most)
    {
        QList<Phrase> out;
        const auto list = texts(obj, key, path, 0, most, 120);
        if (!list)
            return out;
        int i = 0;
        for (const QString &t : *list) {
            try {
                Phrase ph = Phrase::compile(t);
                // Counted after compile has returned, so a phrase that throws adds to neither
                // counter; it has already cost the pack an error.
                ++phraseCount;
                // A word here is a run of three or more letters or digits in whatever script. "is
                // 42" has none and is counted, while "is 420" has one in its number. The pattern
                // is static so that it is built once, not per phrase.
                static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]{3,}"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
                if (!word.match(t).hasMatch())
                    ++phrasesWithoutWord;
                out << std::move(ph);
            } catch (const PhraseError &e) {
                error(e.code, at(join(path, QString::fromLatin1(key)), i), e.message);
            }
            ++i;
        }
        return out;
    }

    // Takes only a real JSON boolean: 1 or "true" is a bad_type error. An absent key gives nothing
    // without an error, and callers then use false.
    std::optional<bool> flag(const Json &obj, const char *key, const QString &path)
    {
        if (!obj.contains(key))
            return std::nullopt;
        if (!obj[key].is_boolean()) {
            error(QStringLiteral("bad_type"), join(path, QString::fromLatin1(key)),
                  QStringLiteral("\"%1\" must be true or false.").arg(QString::fromLatin1(key)));
            return std::nullopt;
        }
        return obj[key].get<bool>();
    }

    bool object(const Json &v, const QString &path)
    {
        if (v.is_object())
            return true;
        error(QStringLiteral("bad_type"), path, QStringLiteral("This must be an object."));
        return false;
    }

    // Returns a pointer into the parsed document, so it is good only as long as that document
    // lives. Null means either absent, without an error, or refused, with one. Just the upper size
    // is tested; a least size and the type of each entry are the caller's to check.
    const Json *list(const Json &obj, const char *key, const QString &path, int most)
    {
        if (!obj.contains(key))
            return nullptr;
        const Json &v = obj[key];
        if (!v.is_array() || int(v.size()) > most) {
            error(QStringLiteral("bad_list"), join(path, QString::fromLatin1(key)),
                  QStringLiteral("\"%1\" must be a list of at most %2.").arg(QString::fromLatin1(key)).arg(most));
            return nullptr;
        }
        return &v;
    }
};

// What rules may refer to. readSettings fills settings and readRuleNames fills the three lists,
// both before any rule is read, because a reference is checked at the moment the rule that makes
// it is read.
struct PackNames {
    QStringList tags;       // every rule's tag, in order
    // Holds the keys of tabs and filters alike; an incoming rule or a button's condition may name
    // either.
    QStringList sectionKeys;
    // The part of sectionKeys whose kind is "tab", kept apart because a move button may go to a
    // tab but not to a filter.
    QStringList tabKeys;
    QMap<QString, PackSetting> settings;
};

// Reads a condition. Nothing comes back when the key is absent or isn't an object; otherwise a
// condition is returned even if parts of it were refused, as the noted errors already keep the
// pack from being handed out. tagsKnown is the caller's choice of tags that may be named, and
// button lets in the extra "section" key.
std::optional<PackWhen> readWhen(Walk &w, const Json &obj, const char *key, const QString &path, const PackNames &names,
                                 const QStringList &tagsKnown, bool button)
{
    if (!obj.contains(key))
        return std::nullopt;
    const QString p = Walk::join(path, QString::fromLatin1(key));
    const Json &v = obj[key];
    if (!w.object(v, p))
        return std::nullopt;
    w.keysOnly(v, p, button ? QStringList{"from", "tagged", "untagged", "setting", "is", "section"}
                            : QStringList{"from", "tagged", "untagged", "setting", "is"});
    PackWhen when;
    if (const auto from = w.texts(v, "from", p, 1, 50, 64)) {
        for (const QString &s : *from) {
            // Senders are compared in the form packSenderOf gives them, so two entries that come
            // out the same are kept once, in the place of the first.
            const QString f = stelvane::plugin_kit::packSenderOf(s);
            // An entry with nothing left stays: it matches no sender.
            if (!when.from.contains(f))
                when.from << f;
        }
    }
    for (const char *k : {"tagged", "untagged"}) {
        // An empty list is refused, since at least one tag is asked for. To have no tag condition
        // a pack leaves the key out.
        if (const auto tags = w.texts(v, k, p, 1, 8, 16)) {
            for (const QString &t : *tags) {
                if (!tagsKnown.contains(t))
                    w.error(QStringLiteral("unknown_tag"), Walk::join(p, QString::fromLatin1(k)),
                            QStringLiteral("\"%1\" isn't a tag given before here.").arg(t));
            }
            (std::string(k) == "tagged" ? when.tagged : when.untagged) = *tags;
        }
    }
    when.setting = w.text(v, "setting", p, 1, 24, false);
    when.is = w.text(v, "is", p, 1, 16, false);
    if (when.setting) {
        // The setting is looked up among those readSettings stored, so notes and headings, which
        // have no key, can't be found here.
        const auto s = names.settings.constFind(*when.setting);
        // A toggle may stand alone or with "is", while a choice must come with "is", as there is
        // no plain on or off to test. A words setting is refused either way. The test against
        // cend() comes first because s may not be read when the key is unknown.
        const bool ok = s != names.settings.cend()
                        && (s->type == u"toggle" || (when.is && s->type == u"choice"));
        if (!ok)
            w.error(QStringLiteral("unknown_setting"), Walk::join(p, "setting"),
                    QStringLiteral("\"%1\" isn't a toggle of this pack.").arg(*when.setting));
    } else if (when.is) {
        w.error(QStringLiteral("bad_when"), Walk::join(p, "is"), QStringLiteral("\"is\" needs a \"setting\"."));
    }
    if (button) {
        when.section = w.text(v, "section", p, 1, 12, false);
        // "main" is accepted though no section of the pack has to carry that key; it stands for
        // the main list, as in a move button's target.
        if (when.section && *when.section != u"main" && !names.sectionKeys.contains(*when.section))
            w.error(QStringLiteral("unknown_section"), Walk::join(p, "section"),
                    QStringLiteral("\"%1\" isn't a section of this pack.").arg(*when.section));
    }
    return when;
}

// Reads an icon name and checks it against iconNames. An absent, refused or unknown icon comes
// back as an empty text; only an absent optional one does so without an error.
QString iconOf(Walk &w, const Json &obj, const QString &path, bool required)
{
    const auto icon = w.text(obj, "icon", path, 1, 32, required);
    if (icon && !Manifest::iconNames().contains(*icon)) {
        w.error(QStringLiteral("unknown_icon"), Walk::join(path, "icon"), QStringLiteral("\"%1\" isn't an icon.").arg(*icon));
        return {};
    }
    return icon.value_or(QString());
}

// Reads up to 24 settings into two places: pack.settings keeps them all in the order given, notes
// and headings included, while names.settings holds those with a key for lookups. It has to run
// before readRules, whose conditions, "wordsFrom" and incoming rules look settings up there.
void readSettings(Walk &w, const Json &root, PluginPack &pack, PackNames &names)
{
    const Json *list = w.list(root, "settings", QString(), 24);
    if (!list)
        return;
    for (size_t i = 0; i < list->size(); ++i) {
        const QString p = Walk::at(QStringLiteral("settings"), int(i));
        const Json &s = (*list)[i];
        if (!w.object(s, p))
            continue;
        w.keysOnly(s, p, {"type", "key", "label", "hint", "icon", "default", "options", "placeholder"});
        PackSetting set;
        set.type = w.text(s, "type", p, 1, 16, true).value_or(QString());
        // An unknown type skips the rest of the entry, because which keys are needed or allowed
        // depends on the type. A missing type ends here too, as an empty text.
        if (!QStringList{"toggle", "choice", "words", "note", "heading"}.contains(set.type)) {
            w.error(QStringLiteral("bad_type"), Walk::join(p, "type"), QStringLiteral("A setting is a toggle, choice, words, note or heading."));
            continue;
        }
        // Toggles, choices and words hold a value that rules can refer to, so they need a key.
        // Notes and headings hold none, and giving them one is an error.
        const bool keyed = set.type != u"note" && set.type != u"heading";
        if (keyed) {
            set.key = w.text(s, "key", p, 1, 24, true).value_or(QString());
            if (!idShaped(set.key, 24))
                w.error(QStringLiteral("bad_key"), Walk::join(p, "key"), QStringLiteral("A key is lower-case letters and digits."));
            else if (names.settings.contains(set.key))
                w.error(QStringLiteral("repeated_key"), Walk::join(p, "key"), QStringLiteral("Two settings are called \"%1\".").arg(set.key));
        } else if (s.contains("key")) {
            w.error(QStringLiteral("bad_key"), Walk::join(p, "key"), QStringLiteral("Notes and headings have no key."));
        }
        set.label = w.text(s, "label", p, 1, 48, true).value_or(QString());
        set.hint = w.text(s, "hint", p, 0, 200, false).value_or(QString());
        if (set.type != u"heading")
            set.icon = iconOf(w, s, p, false);
        if (set.type == u"toggle")
            set.defaultOn = w.flag(s, "default", p).value_or(false);
        if (set.type == u"words")
            set.placeholder = w.text(s, "placeholder", p, 0, 60, false).value_or(QString());
        if (set.type == u"choice") {
            const Json *opts = w.list(s, "options", p, 8);
            // list() only knows the upper bound of 8, so the lower bound of 2 is tested here. It
            // also covers a null pointer, which must be ruled out before size() is called.
            if (!opts || opts->size() < 2) {
                w.error(QStringLiteral("bad_list"), Walk::join(p, "options"), QStringLiteral("A choice has 2 to 8 options."));
            } else {
                for (size_t j = 0; j < opts->size(); ++j) {
                    const QString op = Walk::at(Walk::join(p, "options"), int(j));
                    const Json &o = (*opts)[j];
                    if (!w.object(o, op))
                        continue;
                    w.keysOnly(o, op, {"value", "label", "hint"});
                    SettingOption opt{w.text(o, "value", op, 1, 16, true).value_or(QString()),
                                      w.text(o, "label", op, 1, 48, true).value_or(QString()),
                                      w.text(o, "hint", op, 0, 200, false).value_or(QString())};
                    // \z matches at the very end of the text, where $ would also match before a
                    // final line break. A missing value arrives as an empty text and fails too.
                    static const QRegularExpression value(QStringLiteral("^[a-z0-9]{1,16}\\z"));
                    if (!value.match(opt.value).hasMatch())
                        w.error(QStringLiteral("bad_value"), Walk::join(op, "value"), QStringLiteral("A value is lower-case letters and digits."));
                    set.options << opt;
                }
            }
            const auto def = w.text(s, "default", p, 1, 16, false);
            // Without a usable "default" the first option is taken: with the options "day" and
            // "week" and no default, defaultOption is "day".
            set.defaultOption = def.value_or(set.options.isEmpty() ? QString() : set.options.front().value);
            bool found = false;
            for (const SettingOption &o : set.options)
                found = found || o.value == set.defaultOption;
            // With no options at all an error has been noted already, so a second one about the
            // default is left out.
            if (!found && !set.options.isEmpty())
                w.error(QStringLiteral("bad_default"), Walk::join(p, "default"), QStringLiteral("The default must be one of the options."));
        }
        // insert replaces an earlier setting with the same key. Later lookups then see the last
        // one, but repeated_key has been noted by then and the pack won't be handed out.
        if (keyed && !set.key.isEmpty())
            names.settings.insert(set.key, set);
        pack.settings << set;
    }
}

// A first pass that collects tags and section keys without noting any error; readTagRules and
// readSections go over the same entries and report what is wrong. Misshapen entries are passed
// over, and the names gathered here are not checked for form or repeats.
void readRuleNames(const Json &rules, PackNames &names)
{
    if (rules.contains("tags") && rules["tags"].is_array()) {
        for (const auto &t : rules["tags"]) {
            if (t.is_object() && t.contains("tag") && t["tag"].is_string())
                names.tags << stelvane::toQString(t["tag"].get<std::string>());
        }
    }
    if (rules.contains("sections") && rules["sections"].is_array()) {
        for (const auto &s : rules["sections"]) {
            if (s.is_object() && s.contains("key") && s["key"].is_string()) {
                const QString k = stelvane::toQString(s["key"].get<std::string>());
                names.sectionKeys << k;
                if (s.contains("kind") && s["kind"] == "tab")
                    names.tabKeys << k;
            }
        }
    }
}

void readTagRules(Walk &w, const Json &rules, PluginPack &pack, PackNames &names)
{
    // The tags of the rules read so far. A tag rule's condition is checked against this list and
    // not against names.tags, so it can only look back: if "a" comes before "b", the rule for "b"
    // may ask for "a", but not the other way round. That keeps conditions from going in circles.
    QStringList given;
    if (const Json *tags = w.list(rules, "tags", "rules", 32)) {
        for (size_t i = 0; i < tags->size(); ++i) {
            const QString p = Walk::at(QStringLiteral("rules.tags"), int(i));
            const Json &t = (*tags)[i];
            if (!w.object(t, p))
                continue;
            w.keysOnly(t, p, {"tag", "any", "atLeast", "all", "none", "wordsFrom", "when", "detail"});
            PackTagRule rule;
            rule.tag = w.text(t, "tag", p, 1, 16, true).value_or(QString());
            if (!KitIds::isTagName(rule.tag))
                w.error(QStringLiteral("bad_tag"), Walk::join(p, "tag"), QStringLiteral("A tag is a lower-case letter, then letters and digits, 16 at most."));
            // Remembers that the key was there at all. An "any" with an empty list and no "any"
            // both leave rule.any empty, and this is what tells them apart.
            rule.hadAny = t.contains("any");
            rule.any = w.phrases(t, "any", p, 30);
            rule.all = w.phrases(t, "all", p, 8);
            rule.none = w.phrases(t, "none", p, 20);
            if (t.contains("atLeast")) {
                // A value that is no whole number from 1 to 5 is reported and leaves rule.atLeast
                // as PackTagRule sets it.
                const auto n = stelvane::jsonInteger(t["atLeast"]);
                if (!n || *n < 1 || *n > 5)
                    w.error(QStringLiteral("bad_number"), Walk::join(p, "atLeast"), QStringLiteral("\"atLeast\" is 1 to 5."));
                else
                    rule.atLeast = int(*n);
            }
            rule.wordsFrom = w.text(t, "wordsFrom", p, 1, 24, false);
            // value() gives a default-built PackSetting for an unknown key, so the one comparison
            // of the type covers both a missing setting and one of another type.
            if (rule.wordsFrom && names.settings.value(*rule.wordsFrom).type != u"words")
                w.error(QStringLiteral("unknown_setting"), Walk::join(p, "wordsFrom"),
                        QStringLiteral("\"%1\" isn't a words setting of this pack.").arg(*rule.wordsFrom));
            rule.when = readWhen(w, t, "when", p, names, given, false);
            // A detail is either a fixed text, kept in detail, or an object saying where to take
            // it from, kept in detailFrom. The object may hold "from" and nothing else: {"from":
            // "token"} is taken, but with a second key it becomes bad_detail, which does the work
            // keysOnly does elsewhere.
            if (t.contains("detail")) {
                const Json &d = t["detail"];
                if (d.is_string()) {
                    rule.detail = w.text(t, "detail", p, 1, 200, false);
                } else if (d.is_object() && d.size() == 1 && d.contains("from") && (d["from"] == "token" || d["from"] == "match")) {
                    rule.detailFrom = stelvane::toQString(d["from"].get<std::string>());
                } else {
                    w.error(QStringLiteral("bad_detail"), Walk::join(p, "detail"),
                            QStringLiteral("A detail is a text or {\"from\": \"token\" or \"match\"}."));
                }
            }
            // Added after the condition has been read, so that a rule can't name the tag it is
            // itself giving.
            given << rule.tag;
            pack.tagRules << rule;
        }
    }
}

// How a section's rows show: value, caption, face, and the buttons they offer.
std::optional<PackRow> readSectionRow(Walk &w, const Json &r, const QString &rp)
{
    if (!w.object(r, rp))
        return std::nullopt;
    w.keysOnly(r, rp, {"value", "caption", "face", "end", "word", "tap"});
    PackRow row;
    row.value = w.text(r, "value", rp, 1, 24, false);
    row.caption = w.text(r, "caption", rp, 1, 60, false);
    if (r.contains("face")) {
        const QString fp = Walk::join(rp, "face");
        const Json &f = r["face"];
        // A face that isn't an object is noted and skipped, and the rest of the row is still read.
        if (w.object(f, fp)) {
            w.keysOnly(f, fp, {"name", "color"});
            row.faceName = w.text(f, "name", fp, 1, 24, true);
            const auto colour = w.text(f, "color", fp, 7, 7, true);
            static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
            // Once the pattern has matched, toUInt can't fail, so its success flag isn't asked
            // for. The "#" is cut off first: "#1E90ff" becomes 0x1E90FF, which is 2003199.
            if (colour && hex.match(*colour).hasMatch())
                row.faceColour = colour->mid(1).toUInt(nullptr, 16);
            else
                w.error(QStringLiteral("bad_color"), Walk::join(fp, "color"), QStringLiteral("A colour is \"#\" and six hex digits."));
        }
    }
    // These three are button ids. They are only taken down here, as the buttons haven't been read
    // yet; checkRowButtons compares them afterwards.
    row.end = w.text(r, "end", rp, 1, 24, false);
    row.word = w.text(r, "word", rp, 1, 24, false);
    row.tap = w.text(r, "tap", rp, 1, 24, false);
    return row;
}

void readSections(Walk &w, const Json &rules, PluginPack &pack, PackNames &names)
{
    if (const Json *sections = w.list(rules, "sections", "rules", 4)) {
        // Relies on readLists having filled pack.permissions. An empty list of sections asks for
        // no permission.
        if (!sections->empty() && !pack.may(PackPermission::sort))
            w.error(QStringLiteral("needs_permission"), QStringLiteral("rules.sections"),
                    QStringLiteral("Sections need the \"sort\" permission."));
        // Repeats are looked for in this list and not in names.sectionKeys, which readRuleNames
        // has already filled with all the keys, so that each one would look like a repeat of
        // itself.
        QStringList seen;
        for (size_t i = 0; i < sections->size(); ++i) {
            const QString p = Walk::at(QStringLiteral("rules.sections"), int(i));
            const Json &s = (*sections)[i];
            if (!w.object(s, p))
                continue;
            w.keysOnly(s, p, {"key", "label", "icon", "kind", "leavesMain", "takes", "row"});
            PackSection sec;
            sec.key = w.text(s, "key", p, 1, 12, true).value_or(QString());
            if (!KitIds::isSectionKey(sec.key))
                w.error(QStringLiteral("bad_key"), Walk::join(p, "key"), QStringLiteral("A section key is 1 to 12 lower-case letters."));
            else if (seen.contains(sec.key))
                w.error(QStringLiteral("repeated_key"), Walk::join(p, "key"), QStringLiteral("Two sections are called \"%1\".").arg(sec.key));
            seen << sec.key;
            sec.label = w.text(s, "label", p, 1, 24, true).value_or(QString());
            sec.icon = iconOf(w, s, p, true);
            sec.kind = w.text(s, "kind", p, 1, 8, true).value_or(QString());
            if (sec.kind != u"tab" && sec.kind != u"filter")
                w.error(QStringLiteral("bad_kind"), Walk::join(p, "kind"), QStringLiteral("A section is a \"tab\" or a \"filter\"."));
            sec.leavesMain = w.flag(s, "leavesMain", p).value_or(false);
            if (sec.leavesMain && sec.kind != u"tab")
                w.error(QStringLiteral("bad_kind"), Walk::join(p, "leavesMain"), QStringLiteral("Only tabs leave the main list."));
            // A section may name any tag of the pack, so the full list is passed here, unlike in
            // readTagRules.
            const auto takes = readWhen(w, s, "takes", p, names, names.tags, false);
            // A section needs something positive to take by. A condition with just "untagged" or
            // "setting" is refused, and so is a missing "takes", which comes back as nothing.
            if (!takes || (takes->tagged.isEmpty() && takes->from.isEmpty()))
                w.error(QStringLiteral("bad_when"), Walk::join(p, "takes"), QStringLiteral("A section takes by \"tagged\" or \"from\"."));
            else
                sec.takes = *takes;
            if (s.contains("row"))
                sec.row = readSectionRow(w, s["row"], Walk::join(p, "row"));
            pack.sections << sec;
        }
    }
}

// A row names only the pack's row buttons, and its tap only copies.
void checkRowButtons(Walk &w, const PluginPack &pack)
{
    for (const PackSection &s : pack.sections) {
        if (!s.row)
            continue;
        // Goes over pointers to the three optional ids, not copies of them, so that the address
        // can tell further down which one is the tap.
        for (const auto *ref : {&s.row->end, &s.row->word, &s.row->tap}) {
            if (!*ref)
                continue;
            // Stays null when no button has the id, so it is tested before anything is read
            // through it. If two buttons share an id the last one is found, but readButtons has
            // noted that as an error.
            const PackAction *found = nullptr;
            for (const PackAction &a : pack.buttons)
                found = a.id == **ref ? &a : found;
            if (!found || !found->slotNames.contains(u"row"))
                w.error(QStringLiteral("unknown_button"), QStringLiteral("rules.sections"),
                        QStringLiteral("\"%1\" isn't a row button of this pack.").arg(**ref));
            else if (ref == &s.row->tap && found->verb != u"copy")
                w.error(QStringLiteral("bad_do"), QStringLiteral("rules.sections"), QStringLiteral("A row's tap only copies."));
        }
    }
}

// Reads up to 12 buttons and checks each against what was read earlier: pack.permissions and
// pack.links from readLists, and the settings, tags and sections in names. When the list has been
// read, it compares the rows' button ids with the result.
void readButtons(Walk &w, const Json &rules, PluginPack &pack, PackNames &names)
{
    if (const Json *buttons = w.list(rules, "buttons", "rules", 12)) {
        QStringList seen;
        for (size_t i = 0; i < buttons->size(); ++i) {
            const QString p = Walk::at(QStringLiteral("rules.buttons"), int(i));
            const Json &b = (*buttons)[i];
            if (!w.object(b, p))
                continue;
            w.keysOnly(b, p, {"id", "label", "icon", "slots", "do", "when", "text", "say", "to", "url"});
            PackAction a;
            a.id = w.text(b, "id", p, 1, 24, true).value_or(QString());
            if (!idShaped(a.id, 24))
                w.error(QStringLiteral("bad_id"), Walk::join(p, "id"), QStringLiteral("A button id is lower-case letters and digits."));
            else if (seen.contains(a.id))
                w.error(QStringLiteral("repeated_id"), Walk::join(p, "id"), QStringLiteral("Two buttons are called \"%1\".").arg(a.id));
            seen << a.id;
            a.label = w.text(b, "label", p, 1, 32, true).value_or(QString());
            a.icon = iconOf(w, b, p, true);
            a.slotNames = w.texts(b, "slots", p, 1, 4, 32).value_or(QStringList());
            // An absent "slots" makes no error in texts(), and a list whose entries were all
            // refused comes back empty. This test catches both.
            if (a.slotNames.isEmpty())
                w.error(QStringLiteral("bad_list"), Walk::join(p, "slots"), QStringLiteral("A button names 1 to 4 slots."));
            for (const QString &s : a.slotNames) {
                if (!kSlots.contains(s))
                    w.error(QStringLiteral("unknown_slot"), Walk::join(p, "slots"), QStringLiteral("\"%1\" isn't a slot.").arg(s));
            }
            a.verb = w.text(b, "do", p, 1, 16, true).value_or(QString());
            if (!kVerbs.contains(a.verb))
                w.error(QStringLiteral("bad_do"), Walk::join(p, "do"), QStringLiteral("\"%1\" isn't something a button can do.").arg(a.verb));
            // Ties a verb to the permission it needs. "say" has no entry because it needs none,
            // and "markread" shows that the verb and the enum name can differ in spelling.
            const struct {
                const char *verb;
                PackPermission needs;
            } needs[] = {{"copy", PackPermission::copy}, {"write", PackPermission::write}, {"markread", PackPermission::markRead},
                         {"move", PackPermission::move}, {"link", PackPermission::links}};
            for (const auto &n : needs) {
                if (a.verb == QLatin1String(n.verb) && !pack.may(n.needs))
                    w.error(QStringLiteral("needs_permission"), Walk::join(p, "do"),
                            QStringLiteral("\"%1\" needs the \"%2\" permission.").arg(a.verb, Manifest::permissionWord(n.needs)));
            }
            a.when = readWhen(w, b, "when", p, names, names.tags, true);
            // The limit on the text follows the verb: 80 for "say", 200 for "copy" and 300 for the
            // rest. The verb must therefore be read before the text.
            const int textMost = a.verb == u"say" ? 80 : a.verb == u"copy" ? 200 : 300;
            const bool needsText = a.verb == u"say" || a.verb == u"copy" || a.verb == u"write";
            a.text = w.text(b, "text", p, 1, textMost, needsText).value_or(QString());
            a.say = w.text(b, "say", p, 1, 80, false);
            // Required just for "move"; for other verbs an absent "to" makes no error. The limit
            // of 12 fits the longest section key.
            a.to = w.text(b, "to", p, 1, 12, a.verb == u"move");
            // With a tab "bills" and a filter "codes", a move may go to "bills" or "main", while
            // "codes" gives bad_to.
            if (a.verb == u"move" && a.to && *a.to != u"main" && !names.tabKeys.contains(*a.to))
                w.error(QStringLiteral("bad_to"), Walk::join(p, "to"), QStringLiteral("A move goes to one of the pack's tabs or to \"main\"."));
            a.url = w.text(b, "url", p, 1, 200, a.verb == u"link");
            // Compared as text, character by character, so even a missing final slash makes it
            // another address. The link itself went through packAddressIssue in readLists, which
            // is why equality is enough here. The empty test keeps front() from being called on an
            // empty list.
            if (a.verb == u"link" && a.url && (pack.links.isEmpty() || *a.url != pack.links.front()))
                w.error(QStringLiteral("bad_url"), Walk::join(p, "url"), QStringLiteral("A link button opens the pack's one link, exactly."));
            if (a.slotNames.contains(u"row") && a.verb == u"write")
                w.error(QStringLiteral("bad_do"), Walk::join(p, "do"), QStringLiteral("A row button never writes."));
            pack.buttons << a;
        }
        // Done after the loop, since a row may name any button in the list, including the last.
        checkRowButtons(w, pack);
    }
}

// Reads rules for texts as they come in. Each needs a section of the pack, one or two of the verbs
// "markread" and "mute" with the matching permission, and a toggle that governs it.
void readIncoming(Walk &w, const Json &rules, PluginPack &pack, PackNames &names)
{
    if (const Json *incoming = w.list(rules, "incoming", "rules", 8)) {
        for (size_t i = 0; i < incoming->size(); ++i) {
            const QString p = Walk::at(QStringLiteral("rules.incoming"), int(i));
            const Json &r = (*incoming)[i];
            if (!w.object(r, p))
                continue;
            w.keysOnly(r, p, {"in", "do", "setting", "when"});
            PackIncoming in;
            in.in = w.text(r, "in", p, 1, 12, true).value_or(QString());
            if (!names.sectionKeys.contains(in.in))
                w.error(QStringLiteral("unknown_section"), Walk::join(p, "in"), QStringLiteral("\"%1\" isn't a section of this pack.").arg(in.in));
            in.verbs = w.texts(r, "do", p, 1, 2, 16).value_or(QStringList());
            if (in.verbs.isEmpty())
                w.error(QStringLiteral("bad_do"), Walk::join(p, "do"), QStringLiteral("An incoming rule does \"markread\" or \"mute\"."));
            for (const QString &v : in.verbs) {
                // A verb whose permission is there falls through the first two tests and then
                // fails the third, so nothing is noted for it. Any other word ends in the last
                // branch.
                if (v == u"markread" && !pack.may(PackPermission::markRead))
                    w.error(QStringLiteral("needs_permission"), Walk::join(p, "do"), QStringLiteral("\"markread\" needs the \"markread\" permission."));
                else if (v == u"mute" && !pack.may(PackPermission::mute))
                    w.error(QStringLiteral("needs_permission"), Walk::join(p, "do"), QStringLiteral("\"mute\" needs the \"mute\" permission."));
                else if (v != u"markread" && v != u"mute")
                    w.error(QStringLiteral("bad_do"), Walk::join(p, "do"), QStringLiteral("\"%1\" isn't something an incoming rule can do.").arg(v));
            }
            in.setting = w.text(r, "setting", p, 1, 24, true).value_or(QString());
            // An unknown key gives a default-built setting, so one test covers missing and wrong
            // types. The toggle must start off, so that the rule does nothing until the user
            // switches it on; packAdds and packReaches promise just that in their wording.
            const PackSetting s = names.settings.value(in.setting);
            if (s.type != u"toggle" || s.defaultOn)
                w.error(QStringLiteral("unknown_setting"), Walk::join(p, "setting"),
                        QStringLiteral("An incoming rule needs a toggle of this pack that is off by default."));
            in.when = readWhen(w, r, "when", p, names, names.tags, false);
            pack.incoming << in;
        }
    }
}

void readRules(Walk &w, const Json &root, PluginPack &pack, PackNames &names)
{
    // A pack without rules is accepted; it then has no tags, sections, buttons or incoming rules.
    if (!root.contains("rules"))
        return;
    const Json &rules = root["rules"];
    if (!w.object(rules, QStringLiteral("rules")))
        return;
    w.keysOnly(rules, QStringLiteral("rules"), {"tags", "sections", "buttons", "incoming"});

    // Names first, so that conditions can refer to them.
    readRuleNames(rules, names);
    readTagRules(w, rules, pack, names);
    readSections(w, rules, pack, names);
    // Has to follow readSections, because it ends with checkRowButtons, which walks pack.sections.
    readButtons(w, rules, pack, names);
    readIncoming(w, rules, pack, names);
}

// Tells names that belong to the own machine or network. "printer.local" is caught by its ending
// and "router" by having no dot. The comparisons expect lower case, which is how QUrl gives a
// host.
bool localHost(const QString &host)
{
    return host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local")
           || host.endsWith(u".internal") || host.endsWith(u".home.arpa") || !host.contains(u'.');
}

} // namespace

// Returns nothing when the address is acceptable and the issue code "bad_url" when it isn't, so a
// result that tests true means a refusal. readLists uses it for links and readMaker for a support
// address.
std::optional<QString> PackRules::packAddressIssue(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // port() is -1 only when no port is written, so even an explicit 443 is refused. The scheme
    // comes from QUrl in lower case, so the literal prefix is tested as well: it refuses "HTTPS"
    // in capitals, and it makes sure that skipping 8 characters further down lands right behind
    // the slashes.
    if (address.size() > 200 || !url.isValid() || url.scheme() != u"https" || url.port() != -1 || address.contains(u'#')
        || !url.userInfo().isEmpty() || !address.startsWith(QStringLiteral("https://")))
        return QStringLiteral("bad_url");
    // QUrl gives the host normalised, for example in lower case. The comparison with the address
    // as typed, at the end, therefore also refuses a host written in capitals.
    const QString host = url.host();
    QHostAddress numeric;
    // Turns away what doesn't name a public site in plain letters: numeric addresses, which
    // QHostAddress is able to parse, hosts with "xn--" in them, and local names.
    if (host.isEmpty() || numeric.setAddress(host) || host.contains(QStringLiteral("xn--")) || localHost(host))
        return QStringLiteral("bad_url");
    // The host as written: no loose numeric forms rewritten by the parser.
    if (!address.mid(8).startsWith(host))
        return QStringLiteral("bad_url");
    return std::nullopt;
}

namespace {

// The pack's face on the shelf: symbol, hue, shelf and icon.
void readLooks(Walk &w, const Json &root, PluginPack &pack, const PackParseOptions &options)
{
    // The default stands in for an absent symbol and for one that text() refused. As "puzzle" is a
    // known icon, a refused one isn't reported a second time by the check that follows.
    pack.symbol = w.text(root, "symbol", QString(), 1, 32, false).value_or(QStringLiteral("puzzle"));
    if (!Manifest::iconNames().contains(pack.symbol))
        w.error(QStringLiteral("unknown_icon"), QStringLiteral("symbol"), QStringLiteral("\"%1\" isn't an icon.").arg(pack.symbol));
    pack.hue = w.text(root, "hue", QString(), 1, 16, false).value_or(QStringLiteral("rose"));
    if (!Manifest::hueNames().contains(pack.hue))
        w.error(QStringLiteral("unknown_hue"), QStringLiteral("hue"), QStringLiteral("\"%1\" isn't a hue.").arg(pack.hue));
    const QString shelf = w.text(root, "shelf", QString(), 1, 16, false).value_or(QStringLiteral("tools"));
    if (!kShelves.contains(shelf))
        w.error(QStringLiteral("unknown_shelf"), QStringLiteral("shelf"), QStringLiteral("\"%1\" isn't a shelf.").arg(shelf));
    else
        pack.shelf = PluginShelf(kShelves.indexOf(shelf));
    // The icon is required only for a submission. 200,000 base64 characters decode to about
    // 150,000 bytes at most.
    if (const auto icon = w.text(root, "icon", QString(), 1, 200000, options.submission)) {
        // AbortOnBase64DecodingErrors makes one bad character fail the whole decoding, where the
        // default would skip it. A character outside Latin-1 becomes "?" in toLatin1, which isn't
        // base64 and fails as well.
        const auto png = QByteArray::fromBase64Encoding(icon->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The decoding result is tested first, as *png may be read only after a success.
        if (!png || stelvane::plugin_kit::Png::problem(*png, 512, 64, true))
            w.error(QStringLiteral("bad_icon"), QStringLiteral("icon"), QStringLiteral("The icon must be a plain, square PNG of 64 to 512 pixels."));
        else
            pack.iconPng = *png;
    }
}

// What it is labelled with, may do, links to and shows.
void readLists(Walk &w, const Json &root, PluginPack &pack)
{
    // Up to four, as the submit form's tags allow.
    pack.labels = w.texts(root, "labels", QString(), 0, 4, 16).value_or(QStringList());
    for (const QString &l : pack.labels) {
        if (!kLabelKeys.contains(l))
            w.error(QStringLiteral("unknown_label"), QStringLiteral("labels"), QStringLiteral("\"%1\" isn't a label.").arg(l));
    }
    for (const QString &word : w.texts(root, "permissions", QString(), 0, 7, 16).value_or(QStringList())) {
        bool known = false;
        // Looks for the word by going through the enum from 0 up to links. A permission added
        // after links would not be reached, so links must stay the last value or this bound must
        // move.
        for (int i = 0; i <= int(PackPermission::links); ++i) {
            if (Manifest::permissionWord(PackPermission(i)) == word) {
                pack.permissions << PackPermission(i);
                known = true;
            }
        }
        if (!known)
            w.error(QStringLiteral("unknown_permission"), QStringLiteral("permissions"), QStringLiteral("\"%1\" isn't a permission.").arg(word));
    }
    // At most one link. It has to be in place before readRules, where a link button's address is
    // compared with it.
    pack.links = w.texts(root, "links", QString(), 0, 1, 200).value_or(QStringList());
    for (const QString &l : pack.links) {
        if (const auto issue = PackRules::packAddressIssue(l))
            w.error(*issue, QStringLiteral("links"), QStringLiteral("A link is one plain https address of a named site."));
    }
    pack.shots = w.texts(root, "shots", QString(), 0, 4, 64).value_or(QStringList());
    // texts() sets just an upper limit of 64, so the pattern makes it exactly 64 lower-case hex
    // digits. A hash written in capitals is refused.
    static const QRegularExpression shaHex(QStringLiteral("^[0-9a-f]{64}\\z"));
    for (const QString &s : pack.shots) {
        if (!shaHex.match(s).hasMatch())
            w.error(QStringLiteral("bad_shot"), QStringLiteral("shots"), QStringLiteral("A screenshot is named by its SHA-256."));
    }
}

// Who makes it, where to ask, what is new and which app it needs.
void readMaker(Walk &w, const Json &root, PluginPack &pack, const PackParseOptions &options)
{
    pack.developer = w.text(root, "developer", QString(), 1, 32, options.submission);
    pack.support = w.text(root, "support", QString(), 3, 200, options.submission);
    if (pack.support) {
        static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"));
        // An error needs both tests to fail: the text doesn't look like an e-mail address, and
        // packAddressIssue returns an issue. For an acceptable address the second gives nothing
        // and the condition is false.
        if (!mail.match(*pack.support).hasMatch() && PackRules::packAddressIssue(*pack.support))
            w.error(QStringLiteral("bad_support"), QStringLiteral("support"), QStringLiteral("Support is an e-mail or https address."));
    }
    pack.whatsNew = w.text(root, "whatsNew", QString(), 0, 500, false, true).value_or(QString());
    pack.minApp = w.text(root, "minApp", QString(), 5, 17, false);
    // The form is checked before the comparison, so compare() gets a minApp that isVersion has
    // accepted. With minApp 2.0.0 and an app at 1.9.0 the pack is refused, but only if the options
    // ask for this check; equal versions pass.
    if (pack.minApp) {
        if (!Versions::isVersion(*pack.minApp))
            w.error(QStringLiteral("bad_version"), QStringLiteral("minApp"), QStringLiteral("A version is three numbers with dots."));
        else if (options.minimumAppCheck && Versions::compare(*pack.minApp, options.appVersion) > 0)
            w.error(QStringLiteral("needs_newer_app"), QStringLiteral("minApp"), QStringLiteral("It needs a newer version of the app."));
    }
}

} // namespace

// Runs the coarse checks first (size, encoding, JSON, depth) and stops at the first that fails.
// After that it reads all fields and gathers issues without stopping. The result holds the issues,
// the canonical form with its hash, and the pack itself if there was no error.
PackParse Manifest::parsePack(const QByteArray &input, const PackParseOptions &options)
{
    PackParse out;
    Walk w;
    // For the early exits: notes one issue with an empty path, as it concerns the whole input, and
    // returns a copy of out without pack, canonical form or hash.
    auto fail = [&](const QString &code, const QString &message) {
        w.error(code, QString(), message);
        out.issues = w.issues;
        return out;
    };
    // Tested before any decoding or parsing, so that their cost is bounded by this size.
    if (input.size() > kMostBytes)
        return fail(QStringLiteral("too_big"), QStringLiteral("A pack is at most 262,144 bytes."));
    QByteArray bytes = input;
    // A leading UTF-8 byte order mark is dropped, so that the JSON parser gets the text right from
    // its first character.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    {
        // Decoded just to find errors; the text isn't used further. The QString is still needed,
        // because decode() returns a lazy result that does its work when converted, and hasError()
        // would have nothing to report before that. Stateless keeps a sequence cut off at the end
        // from being held back for a next call.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = strict.decode(bytes);
        if (strict.hasError())
            return fail(QStringLiteral("bad_utf8"), QStringLiteral("It isn't UTF-8 text."));
    }
    const auto parsed = stelvane::parseJson(bytes);
    if (!parsed)
        return fail(QStringLiteral("bad_json"), QStringLiteral("It couldn't be read: it isn't JSON."));
    const Json &root = *parsed;
    if (!root.is_object())
        return fail(QStringLiteral("bad_json"), QStringLiteral("It couldn't be read: it isn't a JSON object."));
    if (depthOf(root) > 8)
        return fail(QStringLiteral("too_deep"), QStringLiteral("It nests deeper than a pack does."));

    try {
        w.keysOnly(root, QString(), {"format", "id", "version", "name", "tagline", "description", "symbol", "hue",
                                     "shelf", "icon", "labels", "permissions", "links", "shots", "developer",
                                     "support", "whatsNew", "minApp", "settings", "rules"});
        // Filled through a pointer to a changeable pack and, at the end, moved into a pointer to a
        // const one, so whoever gets the result can't alter it.
        auto pack = std::make_shared<PluginPack>();
        if (w.text(root, "format", QString(), 1, 32, true).value_or(QString()) != u"quorvel-plugin/1")
            w.error(QStringLiteral("bad_format"), QStringLiteral("format"), QStringLiteral("This isn't a \"quorvel-plugin/1\" pack."));
        pack->id = w.text(root, "id", QString(), 3, 24, true).value_or(QString());
        // The test for a reserved id is made only for a well-formed one, so a bad id gives a
        // single error here.
        if (!KitIds::isPackId(pack->id))
            w.error(QStringLiteral("bad_id"), QStringLiteral("id"), QStringLiteral("An id is a lower-case letter, then 2 to 23 letters and digits."));
        else if (KitIds::reservedId(pack->id))
            w.error(QStringLiteral("reserved_id"), QStringLiteral("id"), QStringLiteral("\"%1\" is kept for the app's own plug-ins.").arg(pack->id));
        pack->version = w.text(root, "version", QString(), 5, 17, true).value_or(QString());
        if (!Versions::isVersion(pack->version))
            w.error(QStringLiteral("bad_version"), QStringLiteral("version"), QStringLiteral("A version is three numbers with dots."));
        pack->name = w.text(root, "name", QString(), 1, 32, true).value_or(QString());
        pack->tagline = w.text(root, "tagline", QString(), 0, 80, false).value_or(QString());
        pack->description = w.text(root, "description", QString(), 0, 2000, false, true).value_or(QString());
        // The order of these calls matters: readRules checks permissions and links that readLists
        // stores in the pack, and settings that readSettings stores in names.
        readLooks(w, root, *pack, options);
        readLists(w, root, *pack);
        readMaker(w, root, *pack, options);
        PackNames names;
        readSettings(w, root, *pack, names);
        readRules(w, root, *pack, names);
        // The limits on single lists wouldn't hold the total down: 32 tag rules with 30, 8 and 20
        // phrases could bring 1,856. This can be tested only now that the rules have been read.
        if (w.phraseCount > 200)
            w.error(QStringLiteral("too_many_phrases"), QStringLiteral("rules.tags"), QStringLiteral("A pack has at most 200 phrases."));
        if (w.phrasesWithoutWord > 8)
            w.error(QStringLiteral("too_many_short_phrases"), QStringLiteral("rules.tags"),
                    QStringLiteral("At most 8 phrases may go without a word of three letters or more."));

        // The hash is taken over the canonical form and not over the input, so two packs that
        // differ just in the spacing between tokens get the same one. Both are set even when
        // issues were found.
        const QByteArray canonical = stelvane::dumpJson(stelvane::canonicalJson(root));
        out.canonical = canonical;
        out.sha256 = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(canonical));
        // Must come before the next step, since errors() looks at out.issues and not at the Walk.
        out.issues = w.issues;
        if (out.errors().isEmpty())
            out.pack = std::shared_ptr<const PluginPack>(std::move(pack));
    } catch (const std::exception &e) {
        // Reached when a reader or the JSON library throws. The issues gathered so far are dropped
        // for a single bad_json, and just the first line of the exception's text goes into the
        // message.
        out.pack.reset();
        out.issues = {PackIssue{QStringLiteral("bad_json"), QString(),
                                QStringLiteral("It couldn't be read: ") + QString::fromUtf8(e.what()).section(u'\n', 0, 0),
                                PackSeverity::error}};
    }
    return out;
}

// Tells whether a message may be shown to a pack at all: a single-sender incoming text, neither
// from a known contact nor from a group, unencrypted, and from the text message network.
bool PackRules::packSees(const MessageFacts &f, bool contactsReadable)
{
    // While the contacts can't be read, a phone text might come from one of them without contact
    // being set, so it is withheld.
    if (f.contact || (f.phoneText && !contactsReadable))
        return false;
    // An unset outgoing counts as incoming.
    if (f.outgoing.value_or(false) || f.group || f.encrypted || f.thread < 0)
        return false;
    // An empty network is treated like "sms"; any other name is refused.
    if (!f.network.isEmpty() && f.network != u"sms")
        return false;
    // The count is tested first, so front() isn't called on an empty list.
    return f.senders.size() == 1 && !f.senders.front().startsWith(u'@');
}

// Tells whether a text looks like one with a sign-in code in it. It needs both a word that speaks
// of a code and something shaped like one: "Your code is 482913" does, but "Your code is 12" has
// too short a run and "Room 4829" has no such word.
bool PackRules::packMayHoldCode(const QString &text)
{
    // The word may not follow a letter but may go on after the match, so "passwords" counts and
    // "decode" doesn't.
    static const QRegularExpression speaks(
        QStringLiteral("(?<![\\p{L}])(code|codes|pin|otp|2fa|password|passcode|sign[ -]?in|log[ -]?in|verification|"
                       "verify|c\\x{00F3}digo|codigo|mot de passe|passwort|kennwort|anmelde|c\\x{00F3}d|codice|"
                       "\\x{043A}\\x{043E}\\x{0434}|\\x{30B3}\\x{30FC}\\x{30C9}|\\x{9A8C}\\x{8BC1}\\x{7801}|"
                       "\\x{C778}\\x{C99D})"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The first form is 4 to 10 letters and digits standing alone with at least one digit among
    // them: "AB12" fits, "abcd" doesn't. The second is two groups of three digits with a blank or
    // hyphen between, as in "482 913", whose halves are too short for the first.
    static const QRegularExpression run(QStringLiteral(
        "(?<![A-Za-z0-9])(?=[A-Za-z]*[0-9])[A-Za-z0-9]{4,10}(?![A-Za-z0-9])|(?<![0-9])[0-9]{3}[- ][0-9]{3}(?![0-9])"));
    // Every pack's claim asks of the same texts at every sort of the list:
    // the answers are kept, a bounded number of them.
    thread_local QHash<QString, bool> known;
    if (const auto it = known.constFind(text); it != known.cend())
        return *it;
    // When full, the whole table is emptied, which is simpler than dropping single entries. An
    // answer depends on nothing but the text, so losing it costs only the time to work it out
    // again. The table is per thread, so no lock is needed.
    if (known.size() >= 16384)
        known.clear();
    const bool holds = speaks.match(text).hasMatch() && run.match(text).hasMatch();
    known.insert(text, holds);
    return holds;
}

// Narrower than packSees: the message must be visible to the pack and must also show no sign of a
// sign-in code. signInCode is the caller's own test and may be left empty; it is checked before
// the call because calling an empty std::function throws. If either test finds a code, the answer
// is no.
bool PackRules::packMayAct(const MessageFacts &facts, bool contactsReadable,
                           const std::function<bool(const QString &)> &signInCode)
{
    return packSees(facts, contactsReadable) && !facts.codeWaiting && !(signInCode && signInCode(facts.text))
           && !packMayHoldCode(facts.text);
}

namespace {

// Stops at the first button that passes the test and gives false for a pack without buttons.
// packAdds asks it about slots and packReaches about verbs.
bool anyButton(const PluginPack &pack, const std::function<bool(const PackAction &)> &test)
{
    for (const PackAction &a : pack.buttons) {
        if (test(a))
            return true;
    }
    return false;
}

// Falls back on the key itself when no section has it, so the sentence built from it in packAdds
// doesn't end up with a gap.
QString sectionLabel(const PluginPack &pack, const QString &key)
{
    for (const PackSection &s : pack.sections) {
        if (s.key == key)
            return s.label;
    }
    return key;
}

} // namespace

// Builds the sentences on what a pack brings to this device. Tabs come before filters whatever
// their order in the pack, hence the two loops. here is put into the wording as it is, and "phone"
// is the one value treated differently.
QStringList PackRules::packAdds(const PluginPack &pack, const QString &here)
{
    QStringList out;
    for (const PackSection &s : pack.sections) {
        if (s.kind == u"tab")
            out << QStringLiteral("A ") + s.label + QStringLiteral(" tab in the list");
    }
    for (const PackSection &s : pack.sections) {
        if (s.kind == u"filter")
            out << QStringLiteral("A kind in the list's filter: ") + s.label;
    }
    const auto names = [&](const char *slot) {
        return anyButton(pack, [slot](const PackAction &a) { return a.slotNames.contains(QLatin1String(slot)); });
    };
    if (names("list.conversation.menu"))
        out << QStringLiteral("Choices in a conversation's menu in the list");
    if (names("conversation.header"))
        out << QStringLiteral("A button in a conversation's header");
    if (names("conversation.message.menu"))
        out << QStringLiteral("Choices in a message's menu");
    // On the phone each verb of each incoming rule gets its own sentence, so a rule with both
    // verbs gives two. Elsewhere one sentence for all of them says that this doesn't happen on the
    // device at hand.
    if (here == u"phone") {
        for (const PackIncoming &in : pack.incoming) {
            for (const QString &v : in.verbs) {
                const QString label = sectionLabel(pack, in.in);
                if (v == u"markread")
                    out << QStringLiteral("Can mark ") + label + QStringLiteral(" texts as read as they come, once you switch it on");
                else if (v == u"mute")
                    out << QStringLiteral("Can silence ") + label + QStringLiteral(" texts as they come, once you switch it on");
            }
        }
    } else if (!pack.incoming.isEmpty()) {
        out << QStringLiteral("On your phone it can also mark read or silence texts as they come; not on this ") + here
                   + u'.';
    }
    if (!pack.settings.isEmpty())
        out << QStringLiteral("Settings of its own, on its page");
    return out;
}

// Builds the list of what a pack can get at. The first and last entries stand for any pack, and
// those between depend on its sections, buttons and incoming rules. The sentences describe what
// packSees, packMayAct and the readers enforce, so a change to those rules needs a change of
// wording here.
QList<PluginReach> PackRules::packReaches(const PluginPack &pack, const QString &here)
{
    QList<PluginReach> out;
    out << PluginReach{QStringLiteral("eye"), QStringLiteral("Reads texts from numbers not in your contacts"),
                       QStringLiteral("Their words and who they're from, on this ") + here
                           + QStringLiteral(", to sort them. Never your contacts' texts, group texts, texts sent with "
                                            "Stelvane's encryption, your own, chats on other networks, or circles and "
                                            "spaces. Nothing at all while Stelvane can't read your contacts.")};
    if (!pack.sections.isEmpty())
        out << PluginReach{QStringLiteral("list-filter"), QStringLiteral("Sorts texts into its own tabs and kinds"),
                           QStringLiteral("They leave Messages for its tab while it's added. Remove it and they're back. "
                                          "Texts with a sign-in code in them are never sorted.")};
    const auto does = [&](const char *verb) {
        return anyButton(pack, [verb](const PackAction &a) { return a.verb == QLatin1String(verb); });
    };
    const auto incomingDoes = [&](const char *verb) {
        for (const PackIncoming &in : pack.incoming) {
            if (in.verbs.contains(QLatin1String(verb)))
                return true;
        }
        return false;
    };
    if (does("move"))
        out << PluginReach{QStringLiteral("folder-input"), QStringLiteral("Moves a conversation when you ask"),
                           QStringLiteral("Only when you press its button, into its own tabs or back to Messages.")};
    const bool phone = here == u"phone";
    // On the phone the entry covers both a button and incoming rules. Elsewhere incoming rules
    // don't count, so a pack that marks texts read only through them gets no such entry there.
    if (phone && (does("markread") || incomingDoes("markread")))
        out << PluginReach{QStringLiteral("check-check"), QStringLiteral("Can mark texts as read"),
                           QStringLiteral("Only the conversation you press it on, or texts in its own tabs and kinds as "
                                          "they come once you switch that on in its settings. A text marked read loses "
                                          "its notification.")};
    else if (does("markread"))
        out << PluginReach{QStringLiteral("check-check"), QStringLiteral("Can mark texts as read"),
                           QStringLiteral("Only the conversation you press it on.")};
    // Only incoming rules are asked, as "mute" isn't among the verbs a button can have.
    if (phone && incomingDoes("mute"))
        out << PluginReach{QStringLiteral("bell"), QStringLiteral("Can silence notifications"),
                           QStringLiteral("Only texts in its own tabs and kinds, once you switch that on in its "
                                          "settings. Each one's notification is taken away as it comes.")};
    if (does("copy"))
        out << PluginReach{QStringLiteral("copy"), QStringLiteral("Copies to your clipboard when you ask"),
                           QStringLiteral("Only when you press its button.")};
    if (does("write"))
        out << PluginReach{QStringLiteral("pencil"), QStringLiteral("Writes a reply for you to send"),
                           QStringLiteral("Only when you press its button. Nothing is sent until you send it.")};
    if (does("link")) {
        // Names just the host of the pack's one link. The fallback words keep front() from being
        // called when there is no link.
        const QString host = pack.links.isEmpty() ? QStringLiteral("a page") : QUrl(pack.links.front()).host();
        out << PluginReach{QStringLiteral("link"), QStringLiteral("Opens ") + host + QStringLiteral(" in your browser"),
                           QStringLiteral("Only when you press its button. The address never changes, and nothing from "
                                          "your texts goes with it.")};
    }
    out << PluginReach{QStringLiteral("shield-check"), QStringLiteral("Can't reach the internet"),
                       QStringLiteral("It has no way to send anything over the internet itself. A button you press can "
                                      "open its page in your browser or copy words to your clipboard.")};
    return out;
}

// Opens the character test of this file's unnamed namespace to other code, so that texts from
// elsewhere can be held to the same rule as those in a pack.
bool PackRules::packCharactersOk(const QString &text, bool lines) { return textOk(text, lines); }

} // namespace quorvel
