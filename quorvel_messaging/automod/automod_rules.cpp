/*
 * Turns an automod rule set into JSON under short keys and reads it back. Both directions go
 * through levelName, aiName and categories(), so a new level or category has to be added there
 * and, for the enums, to the loops in fromJson. Reading is lenient: a value of the wrong type or
 * an unknown name leaves the field at its default and throws nothing away but itself.
 */
#include "quorvel_messaging/automod/automod_rules.h"

namespace quorvel {

using stelvane::Json;

// This list gates the "cat" map both ways: an action stored under a name that is not here is
// neither written nor read.
const QStringList &AutomodRules::categories() {
    static const QStringList names{QStringLiteral("slur"),      QStringLiteral("hate"),
                                   QStringLiteral("threat"),    QStringLiteral("selfharm"),
                                   QStringLiteral("harassment"), QStringLiteral("sexual"),
                                   QStringLiteral("profanity"), QStringLiteral("spam")};
    return names;
}

QString AutomodRules::levelName(Level level) {
    switch (level) {
    case Level::off: return QStringLiteral("off");
    case Level::relaxed: return QStringLiteral("relaxed");
    case Level::standard: return QStringLiteral("standard");
    case Level::strict: return QStringLiteral("strict");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it falls back to
    // the field's default.
    return QStringLiteral("standard");
}

QString AutomodRules::aiName(Ai ai) {
    switch (ai) {
    case Ai::off: return QStringLiteral("off");
    case Ai::suggest: return QStringLiteral("suggest");
    case Ai::act: return QStringLiteral("act");
    }
    return QStringLiteral("suggest");
}

namespace {

// Entries that are not strings are dropped and the rest keep their order, so ["a", 3, "b"] gives
// "a" and "b".
QStringList textsOf(const Json &m, const char *key) {
    QStringList out;
    auto it = m.find(key);
    if (it == m.end() || !it->is_array())
        return out;
    for (const Json &e : *it)
        if (e.is_string())
            out << stelvane::toQString(e.get<std::string>());
    return out;
}

Json listOf(const QStringList &texts) {
    Json out = Json::array();
    for (const QString &t : texts)
        out.push_back(stelvane::toStd(t));
    return out;
}

} // namespace

Json AutomodRules::toJson() const {
    Json j = Json::object();
    j["l"] = stelvane::toStd(levelName(level));
    j["b"] = listOf(blocked);
    j["h"] = listOf(held);
    j["n"] = flag;
    j["ai"] = stelvane::toStd(aiName(ai));
    // Without actions the key "cat" is left out altogether, which fromJson reads back as an empty
    // map.
    if (!actions.empty()) {
        Json cat = Json::object();
        for (const QString &c : categories()) {
            auto it = actions.find(c);
            if (it != actions.end())
                cat[stelvane::toStd(c)] = stelvane::toStd(it->second);
        }
        j["cat"] = cat;
    }
    return j;
}

AutomodRules AutomodRules::fromJson(const Json &value) {
    AutomodRules r;
    if (!value.is_object())
        return r;
    const QString l = stelvane::jsonString(value, "l");
    // The name is matched against levelName itself, so the spelling is kept in one place. No match
    // leaves Level::standard.
    for (Level v : {Level::off, Level::relaxed, Level::standard, Level::strict})
        if (levelName(v) == l)
            r.level = v;
    r.blocked = textsOf(value, "b");
    r.held = textsOf(value, "h");
    auto n = value.find("n");
    // Only a true JSON boolean counts: "n": 0 leaves flag at true.
    if (n != value.end() && n->is_boolean())
        r.flag = n->get<bool>();
    const QString ai = stelvane::jsonString(value, "ai");
    for (Ai v : {Ai::off, Ai::suggest, Ai::act})
        if (aiName(v) == ai)
            r.ai = v;
    // The category is checked but the action's text is not. {"spam": "block", "other": "hold"}
    // keeps just spam with "block".
    auto cat = value.find("cat");
    if (cat != value.end() && cat->is_object())
        for (const QString &c : categories()) {
            auto it = cat->find(stelvane::toStd(c));
            if (it != cat->end() && it->is_string())
                r.actions[c] = stelvane::toQString(it->get<std::string>());
        }
    return r;
}

} // namespace quorvel
