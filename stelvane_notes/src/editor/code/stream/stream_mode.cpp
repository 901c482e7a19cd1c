/*
 * Runs a mode over a single line and translates the style names it returns into display classes.
 * readStreamLine() calls the mode until the line is used up and makes sure that each round moves
 * forward. classOfToken() maps a style through legacyTagName(), splits it into tags and modifiers,
 * and looks for the closest entry in the class table, climbing to more general tags if need be.
 * The tables are built on first use and constant afterwards, and finished results are cached.
 */
#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <vector>

namespace stelvane::notes::code::stream {
namespace {

// A mode may return without advancing, for instance to change its state first. After this many
// such calls in a row the loop steps over one character itself.
constexpr int kMaxStuckCalls = 10;
// A token that starts beyond this column is the last one styled; the rest of the line is left
// plain, and the line still counts as read.
constexpr int kLongLine = 10000;

// Maps short style names to tag names, with a modifier after the dot where one applies: "def"
// becomes the tag variableName with the modifier definition.
const QHash<QString, QString> &legacyMap() {
    static const QHash<QString, QString> map{
        {"variable", "variableName"},
        {"variable-2", "variableName.special"},
        {"string-2", "string.special"},
        {"def", "variableName.definition"},
        {"tag", "tagName"},
        {"attribute", "attributeName"},
        {"type", "typeName"},
        {"builtin", "variableName.standard"},
        {"qualifier", "modifier"},
        {"error", "invalid"},
        {"header", "heading"},
        {"property", "propertyName"},
    };
    return map;
}

// Every tag with its ancestors, nearest first.
const QHash<QString, QStringList> &tagTree() {
    static const QHash<QString, QStringList> tree = [] {
        QHash<QString, QStringList> t;
        // Roots have no ancestors but still need an entry, because computeClassOf() recognizes a
        // tag by its presence in this map.
        for (const char *root : {"comment", "name", "literal", "keyword", "operator", "punctuation",
                                 "content", "inserted", "deleted", "changed", "invalid", "meta"})
            t.insert(QString::fromLatin1(root), {});
        // The ancestor list has to be complete, nearest first, as the lookup takes it as it is and
        // does not climb further: tagName names both typeName and name.
        auto add = [&t](const QStringList &ancestors, std::initializer_list<const char *> tags) {
            for (const char *tag : tags) t.insert(QString::fromLatin1(tag), ancestors);
        };
        add({"comment"}, {"lineComment", "blockComment", "docComment"});
        add({"name"}, {"variableName", "typeName", "propertyName", "className", "labelName", "namespace",
                       "macroName"});
        add({"typeName", "name"}, {"tagName"});
        add({"propertyName", "name"}, {"attributeName"});
        add({"literal"}, {"string", "number", "bool", "regexp", "escape", "color", "url"});
        add({"string", "literal"}, {"docString", "character", "attributeValue"});
        add({"number", "literal"}, {"integer", "float"});
        add({"keyword"}, {"self", "null", "atom", "unit", "modifier", "operatorKeyword", "controlKeyword",
                          "definitionKeyword", "moduleKeyword"});
        add({"operator"}, {"derefOperator", "arithmeticOperator", "logicOperator", "bitwiseOperator",
                           "compareOperator", "updateOperator", "definitionOperator", "typeOperator",
                           "controlOperator"});
        add({"punctuation"}, {"separator", "bracket"});
        add({"bracket", "punctuation"}, {"angleBracket", "squareBracket", "paren", "brace"});
        add({"content"}, {"heading", "contentSeparator", "list", "quote", "emphasis", "strong", "link",
                          "monospace", "strikethrough"});
        add({"heading", "content"}, {"heading1", "heading2", "heading3", "heading4", "heading5", "heading6"});
        add({"meta"}, {"documentMeta", "annotation", "processingInstruction"});
        return t;
    }();
    return tree;
}

// Says which words count as modifiers and in what order they are joined into a key. A table key
// with several modifiers has to list them in this order to be found.
const QStringList &modifierOrder() {
    static const QStringList order{"definition", "constant", "function", "standard", "local", "special"};
    return order;
}

// Keys are a tag, or a tag with its modifiers after dots. A tag without an entry gets the class of
// its nearest ancestor that has one, or none.
const QHash<QString, QString> &classTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](const char *cls, std::initializer_list<const char *> keys) {
            for (const char *key : keys) t.insert(QString::fromLatin1(key), QString::fromLatin1(cls));
        };
        for (int i = 1; i <= 6; ++i) t.insert(QStringLiteral("heading%1").arg(i), QStringLiteral("h%1").arg(i));
        add("strong", {"strong"});
        add("em", {"emphasis"});
        add("strike", {"strikethrough"});
        add("code", {"monospace"});
        add("link", {"link"});
        add("url", {"url"});
        add("quote", {"quote"});
        add("list", {"list"});
        add("hr", {"contentSeparator"});
        add("codeInfo", {"labelName"});
        add("taskMarker", {"atom"});
        add("codeKeyword", {"keyword", "modifier", "controlKeyword", "operatorKeyword", "definitionKeyword",
                            "moduleKeyword", "self"});
        add("codeMacro", {"macroName"});
        add("codeMeta", {"meta", "annotation", "variableName.special"});
        add("codeString", {"string", "string.special", "regexp"});
        add("codeComment", {"comment", "lineComment", "blockComment", "docComment"});
        add("codeType", {"typeName", "className", "tagName", "namespace"});
        add("codeProperty", {"propertyName", "attributeName", "attributeValue"});
        add("codeName", {"variableName.function", "propertyName.function", "variableName.definition"});
        add("codeLiteral", {"number", "bool", "null", "literal"});
        add("codePunctuation", {"operator", "punctuation", "bracket", "separator"});
        add("mark", {"processingInstruction"});
        return t;
    }();
    return table;
}

// All subsets of the (canonically ordered) modifiers, largest first, in
// generation order within one size.
std::vector<QStringList> powerSet(const QStringList &mods) {
    // Starts from the empty set, and each modifier doubles the count. For a and b this gives {},
    // {a}, {b}, {a,b}, sorted below into {a,b}, {a}, {b}, {}. The six known modifiers make 64 sets
    // at most.
    std::vector<QStringList> sets{{}};
    for (const QString &m : mods) {
        // The size is fixed before the loop because the loop itself appends; without it, the new
        // sets would be extended again without end.
        const size_t n = sets.size();
        for (size_t i = 0; i < n; ++i) {
            QStringList grown = sets[i];
            grown.append(m);
            sets.push_back(std::move(grown));
        }
    }
    // The sort must be stable, or sets of equal size could change places and another class could
    // win in classOfTag().
    std::stable_sort(sets.begin(), sets.end(),
                     [](const QStringList &a, const QStringList &b) { return a.size() > b.size(); });
    return sets;
}

// Tries the tag with all its modifiers, then with fewer, then bare, before turning to its
// ancestors in the same way; the first hit wins. docString has no entry of its own, so its
// ancestor string gives codeString.
QString classOfTag(const QString &tag, QStringList mods) {
    QStringList ordered;
    for (const QString &m : modifierOrder())
        if (mods.contains(m)) ordered.append(m);
    const std::vector<QStringList> subsets = powerSet(ordered);
    QStringList chain{tag};
    chain += tagTree().value(tag);
    for (const QString &t : chain) {
        for (const QStringList &subset : subsets) {
            QString key = t;
            for (const QString &m : subset) key += u'.' + m;
            auto found = classTable().constFind(key);
            if (found != classTable().cend()) return *found;
        }
    }
    return {};
}

// Each part between spaces yields at most one class, so "keyword string" becomes "codeKeyword
// codeString". Within a part the first known tag counts, modifiers ahead of it are ignored, and so
// are unknown pieces: "foo.string.special" is read as string with special.
QString computeClassOf(const QString &style) {
    QStringList classes;
    for (const QString &part : legacyTagName(style).split(u' ')) {
        QString tag;
        QStringList mods;
        for (const QString &piece : part.split(u'.')) {
            if (modifierOrder().contains(piece)) {
                if (!tag.isEmpty() && !mods.contains(piece)) mods.append(piece);
            } else if (tag.isEmpty() && tagTree().contains(piece)) {
                tag = piece;
            }
        }
        if (tag.isEmpty()) continue;
        const QString cls = classOfTag(tag, mods);
        if (!cls.isEmpty()) classes.append(cls);
    }
    return classes.join(u' ');
}

} // namespace

// One instance serves all callers, so pointers returned here compare equal.
std::shared_ptr<StreamModeBase> noMode() {
    static const std::shared_ptr<StreamModeBase> mode = std::make_shared<NoMode>();
    return mode;
}

// Looks up the whole string; a style that is not in the map comes back unchanged.
QString legacyTagName(const QString &style) {
    return legacyMap().value(style, style);
}

QString classOfToken(const QString &style) {
    // Style names are few: the cache is never emptied.
    static QHash<QString, QString> classes;
    auto found = classes.constFind(style);
    if (found != classes.cend()) return *found;
    const QString cls = computeClassOf(style);
    // An empty result is stored too, so a style without a class is worked out just once.
    classes.insert(style, cls);
    return cls;
}

// A steady clock does not jump when the system time is set. The value has no meaning as a date and
// serves for differences and for comparing with deadlines made from this same function.
qint64 steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void readStreamLine(StreamModeBase &mode, const QString &line, std::any &state,
                    const std::function<void(int from, int to, const QString &style)> &emitToken) {
    // A deadline of 0 means none, and without one the result is always true, so it can be dropped.
    readStreamLine(mode, line, state, emitToken, 0);
}

// Returns false once the deadline has passed. By then tokens may have been emitted and the state
// changed in place, so a caller that wants to discard the line has to buffer the one and pass a
// copy of the other.
bool readStreamLine(StreamModeBase &mode, const QString &line, std::any &state,
                    const std::function<void(int from, int to, const QString &style)> &emitToken, qint64 deadlineNs) {
    StringStream stream(line);
    const int end = int(line.size());
    while (stream.pos < end) {
        const int tokenStart = stream.pos;
        stream.start = tokenStart;
        QString style;
        // Calls again while the position has not moved; the style that counts is the one from the
        // last call.
        for (int tries = 0; tries < kMaxStuckCalls && stream.pos <= tokenStart; ++tries)
            style = mode.tokenAny(stream, state);
        if (stream.pos <= tokenStart) {
            // Guarantees progress with a mode that is stuck: one character is skipped, and its
            // style is cleared so that nothing is emitted for it.
            stream.pos = tokenStart + 1;
            style.clear();
        }
        // Keeps the emitted range inside the line if a mode has moved the position past its end.
        if (stream.pos > end) stream.pos = end;
        if (!style.isEmpty()) emitToken(tokenStart, stream.pos, style);
        if (tokenStart > kLongLine) break;
        // Tested after each token, so at least one token is read however tight the deadline is,
        // and a late last token makes the whole line count as over time.
        if (deadlineNs && steadyNowNs() > deadlineNs) return false;
    }
    return true;
}

} // namespace stelvane::notes::code::stream
