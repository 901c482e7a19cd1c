/*
 * Decodes a grammar's packed tables and answers the parser's questions about them. deserialize()
 * unpacks the texts, has TableCheck follow the indexes in them, and then builds the tokenizers,
 * specializers and style rules into one shared Tables. The queries walk action lists and goto
 * groups with no bounds checks of their own, so tables must pass the check before anything reads
 * them. configure() gives a parser with another top rule or dialect over the same Tables.
 */
#include "stelvane_notes/src/editor/code/lezer/parser.h"

#include "stelvane_notes/src/editor/state/errors.h"

#include <algorithm>
#include <set>

namespace stelvane::notes::code::lr {

namespace {

// Reads numbers in base 46, highest digit first. A digit of 46 or more is the last of its number
// and counts 46 less; '~' stands for 65535. For example "!P" holds the digits 1 and 47, so it
// gives 1 * 46 + 1 = 47.
template <class Word>
std::vector<Word> decodePacked(std::string_view text)
{
    std::vector<Word> out;
    if (text.empty())
        return out;
    size_t count = 0;
    bool haveLength = false;
    size_t i = 0;
    while (i < text.size()) {
        quint64 value = 0;
        for (;;) {
            if (i >= text.size())
                throw RangeError(QStringLiteral("A packed table ends inside a number"));
            int c = static_cast<unsigned char>(text[i++]);
            if (c == 126) {
                value = 65535;
                break;
            }
            // The quote (34) and the backslash (92) are left out of the digits, so codes above
            // them move down: '[' (91) is digit 58 and ']' (93) is digit 59.
            if (c >= 92)
                --c;
            if (c >= 34)
                --c;
            int digit = c - 32;
            if (digit < 0 || digit >= 92)
                throw RangeError(QStringLiteral("A packed table holds a character that is no digit"));
            const bool last = digit >= 46;
            if (last)
                digit -= 46;
            value += quint64(digit);
            if (last)
                break;
            value *= 46;
            if (value > 0xFFFFFFFFull)
                throw RangeError(QStringLiteral("A packed table holds a number too large"));
        }
        // The first number is the length of the table; places that no later number fills stay 0.
        if (!haveLength) {
            haveLength = true;
            out.assign(size_t(value), Word(0));
        } else {
            if (count >= out.size())
                throw RangeError(QStringLiteral("A packed table holds more numbers than it announces"));
            out[count++] = Word(value);
        }
    }
    return out;
}

// A name's place in the list is its term number, so empty parts must be kept.
QStringList splitNames(std::string_view names)
{
    return QString::fromUtf8(names.data(), qsizetype(names.size())).split(QLatin1Char(' '));
}

[[noreturn]] void badTable(const char *what)
{
    throw RangeError(QStringLiteral("The grammar tables are malformed: ") + QLatin1String(what));
}

// Checks once, at decode, every index the queries follow, so the queries
// can read the tables without bounds checks.
class TableCheck {
public:
    explicit TableCheck(const Tables &t) : _t(t), _stateCount(int(t.states.size() / state_slot::kSize)) {}

    void run()
    {
        // _stateCount comes from a division that rounds down, so a partial record at the end has
        // to be caught here.
        if (_t.states.size() % state_slot::kSize != 0)
            badTable("the state records are cut short");
        for (int s = 0; s < _stateCount; ++s) {
            const quint32 *rec = &_t.states[size_t(s) * state_slot::kSize];
            list(rec[state_slot::kActions]);
            list(rec[state_slot::kSkip]);
            actionWord(rec[state_slot::kDefaultReduce], true);
            actionWord(rec[state_slot::kForcedReduce], true);
        }
        gotos();
        automaton(_t.tokenData);
        termList(_t.data, _t.record.tokenPrec);
        for (const DialectSpec &d : _t.record.dialects)
            termList(_t.data, d.offset);
        for (const TopRule &r : _t.record.topRules)
            if (r.state < 0 || r.state >= _stateCount)
                badTable("a top rule starts outside the states");
        // deserialize() takes the first top rule as the default and needs one to exist.
        if (_t.record.topRules.empty())
            badTable("there is no top rule");
    }

    // Follows the edges from state 0; seen keeps cycles from running forever. A state holds three
    // numbers, then accept pairs up to the absolute index acceptEnd, then edges of three numbers
    // with the target last. A state at 0 with one pair and one edge has acceptEnd 5, its target at
    // 7, and needs 8 numbers.
    void automaton(const std::vector<quint16> &a)
    {
        if (a.empty())
            return;
        std::set<int> seen;
        std::vector<int> todo{0};
        while (!todo.empty()) {
            const int s = todo.back();
            todo.pop_back();
            if (!seen.insert(s).second)
                continue;
            if (size_t(s) + 3 > a.size())
                badTable("a token state lies outside its automaton");
            const size_t acceptEnd = a[s + 1];
            const size_t edges = a[s + 2];
            if (acceptEnd < size_t(s) + 3 || (acceptEnd - s - 3) % 2 != 0 || acceptEnd + edges * 3 > a.size())
                badTable("a token state's lists run outside its automaton");
            for (size_t e = 0; e < edges; ++e)
                todo.push_back(a[acceptEnd + e * 3 + 2]);
        }
    }

    // A list of terms from start up to the end code.
    static void termList(const std::vector<quint16> &data, int start)
    {
        if (start < 0)
            badTable("a term list starts outside the data");
        for (size_t i = size_t(start);; ++i) {
            if (i >= data.size())
                badTable("a term list runs outside the data");
            if (data[i] == seq::kEnd)
                return;
        }
    }

private:
    // Zero means no action and is allowed only in the default and forced reduction slots. Shift
    // targets are checked against the states, reductions are let through.
    void actionWord(quint32 action, bool maybeNone)
    {
        if (action == 0 && maybeNone)
            return;
        if (!(action & action::kReduceFlag) && int(action & action::kValueMask) >= _stateCount)
            badTable("an action shifts to a state that does not exist");
    }

    quint32 pairAt(size_t i) const
    {
        if (i + 1 >= _t.data.size())
            badTable("an action list runs outside the data");
        return _t.data[i] | (quint32(_t.data[i + 1]) << 16);
    }

    // Entries are a term and an action in two halves. At kEnd a code follows: kNext continues at
    // the offset in the next pair, kOther gives an action for the remaining terms, and other codes
    // end the list. More steps than the data has numbers can only mean a loop of kNext jumps.
    void list(size_t i)
    {
        size_t steps = 0;
        for (;;) {
            if (++steps > _t.data.size() + 1)
                badTable("an action list loops");
            if (i + 1 >= _t.data.size())
                badTable("an action list runs outside the data");
            if (_t.data[i] == seq::kEnd) {
                const int code = _t.data[i + 1];
                if (code == seq::kNext) {
                    i = pairAt(i + 2);
                    continue;
                }
                if (code == seq::kOther)
                    actionWord(pairAt(i + 2), false);
                return;
            }
            actionWord(pairAt(i + 1), false);
            i += 3;
        }
    }

    // g[0] is the number of terms and g[term + 1] the start of a term's groups. A group is a tag,
    // a target state and its source states; the tag is twice the number of sources, plus 1 on the
    // last group. Tag 7 thus means three sources and no further group.
    void gotos()
    {
        const auto &g = _t.gotoTable;
        if (g.empty())
            return;
        const size_t terms = g[0];
        if (terms + 1 > g.size())
            badTable("the goto table is cut short");
        for (size_t term = 0; term < terms; ++term) {
            size_t i = g[term + 1];
            for (size_t steps = 0;; ++steps) {
                if (steps > g.size() || i + 2 > g.size())
                    badTable("a goto group lies outside the goto table");
                const int tag = g[i];
                if (g[i + 1] >= _stateCount)
                    badTable("a goto leads to a state that does not exist");
                const size_t sources = size_t(tag >> 1);
                if (i + 2 + sources > g.size())
                    badTable("a goto group lies outside the goto table");
                if (tag & 1)
                    break;
                i += 2 + sources;
            }
        }
    }

    const Tables &_t;
    int _stateCount;
};

} // namespace

std::vector<quint16> decodeArray16(std::string_view text)
{
    return decodePacked<quint16>(text);
}
std::vector<quint32> decodeArray32(std::string_view text)
{
    return decodePacked<quint32>(text);
}

// Without names all dialects are off; unknown words are ignored. A term listed by a dialect that
// is off is disabled even if one that is on lists it too. The disabled table stays null when there
// is nothing to disable.
Dialect Tables::parseDialect(const std::optional<QString> &names) const
{
    Dialect d;
    d.flags.assign(record.dialects.size(), false);
    if (names) {
        for (const QString &word : names->split(QLatin1Char(' '))) {
            for (size_t i = 0; i < record.dialects.size(); ++i)
                if (record.dialects[i].name == word)
                    d.flags[i] = true;
        }
    }
    std::shared_ptr<std::vector<quint8>> disabled;
    for (size_t i = 0; i < record.dialects.size(); ++i) {
        if (d.flags[i])
            continue;
        // Has no bounds check: it relies on TableCheck having found an end code in this list.
        for (size_t j = size_t(record.dialects[i].offset); data[j] != seq::kEnd; ++j) {
            const int id = data[j];
            if (id > record.maxTerm)
                badTable("a dialect switches off a term past the last");
            if (!disabled)
                disabled = std::make_shared<std::vector<quint8>>(size_t(record.maxTerm) + 1, 0);
            (*disabled)[id] = 1;
        }
    }
    d.disabled = std::move(disabled);
    return d;
}

LRParser LRParser::deserialize(const LRParserSpec &record, const TokenizerMap &tokenizers,
                               const SpecializerMap &specializers, std::shared_ptr<const ContextTracker> context)
{
    auto t = std::make_shared<Tables>();
    // The copy drops the packed texts, so the decoding below has to read them from record, not
    // from t->record.
    t->record = record;
    t->record.states = t->record.stateData = t->record.gotoTable = t->record.tokenData = t->record.nodeNames = {};
    for (TokenizerSpec &ts : t->record.tokenizers)
        ts.localData.reset();
    t->states = decodeArray32(record.states);
    t->data = decodeArray16(record.stateData);
    t->gotoTable = decodeArray16(record.gotoTable);

    // Fails both ways: when a named tracker is not given and when one is given that the grammar
    // does not name.
    if (record.contextTracker.has_value() != (context != nullptr))
        throw StateError(QStringLiteral("The grammar names the context tracker ") +
                         record.contextTracker.value_or(QStringLiteral("null")));
    t->context = std::move(context);

    t->nodeNames = splitNames(record.nodeNames);
    // Repeat terms come right after the named ones and have empty names: 40 names and 3 repeats
    // give minRepeatTerm 40 and maxNode 42.
    t->minRepeatTerm = int(t->nodeNames.size());
    for (int i = 0; i < record.repeatNodeCount; ++i)
        t->nodeNames.append(QString());
    t->maxNode = int(t->nodeNames.size()) - 1;

    t->tokenData = decodeArray16(record.tokenData);
    // Has to run before the token groups are made and before parseDialect(). check refers to *t
    // and is used again for the local automata.
    TableCheck check(*t);
    check.run();
    for (const TokenizerSpec &ts : record.tokenizers) {
        if (ts.group) {
            if (*ts.group < 0)
                badTable("a token group has a negative number");
            t->tokenizers.push_back(std::make_shared<TokenGroup>(t.get(), *ts.group));
        } else if (ts.localData) {
            auto local = decodeArray16(*ts.localData);
            check.automaton(local);
            TableCheck::termList(local, ts.precTable);
            t->tokenizers.push_back(
                std::make_shared<LocalTokenGroup>(std::move(local), ts.precTable, ts.elseToken.value_or(-1)));
        } else {
            const QString name = ts.external.value_or(QString());
            auto found = tokenizers.find(name);
            if (found == tokenizers.end() || !found->second)
                throw StateError(QStringLiteral("No tokenizer given for ") + name);
            t->tokenizers.push_back(found->second);
        }
    }

    // specialized and specializers run in parallel: place i of one belongs to place i of the
    // other.
    for (const SpecializerSpec &ss : record.specializers) {
        t->specialized.push_back(ss.term);
        if (ss.table) {
            QHash<QString, int> table = *ss.table;
            t->specializers.push_back([table](const QString &word, Stack &) { return table.value(word, -1); });
        } else {
            const QString name = ss.external.value_or(QString());
            auto found = specializers.find(name);
            if (found == specializers.end() || !found->second)
                throw StateError(QStringLiteral("No specializer given for ") + name);
            SpecializerFn fn = found->second;
            // An outside answer is doubled, so 7 becomes 14 with the low bit clear, while table
            // values pass as they stand. Negative answers mean no match and are not changed.
            t->specializers.push_back([fn](const QString &word, Stack &stack) {
                const int r = fn(word, stack);
                return r < 0 ? r : r * 2;
            });
        }
    }

    // The pointers lead into t->record.styles, which must not change afterwards; taken from the
    // record parameter, they would outlive what they point to. Terms without styles keep null.
    t->rules.assign(size_t(t->maxNode) + 1, nullptr);
    for (const auto &[term, list] : t->record.styles)
        if (term >= 0 && term <= t->maxNode)
            t->rules[size_t(term)] = &list;

    const TopRule &top = t->record.topRules.front();
    const int topState = top.state, topTerm = top.term;
    // Must be computed before t is moved into the result, which leaves t null.
    Dialect dialect = t->parseDialect(std::nullopt);
    return LRParser(std::move(t), topState, topTerm, std::move(dialect));
}

// An argument left out keeps the current choice. Dialect names replace the earlier set rather than
// add to it; an unknown one is ignored, whereas an unknown top rule throws.
LRParser LRParser::configure(std::optional<QString> dialect, std::optional<QString> top) const
{
    LRParser copy = *this;
    if (top) {
        auto found = std::find_if(_tables->record.topRules.begin(), _tables->record.topRules.end(),
                                  [&](const TopRule &r) { return r.name == *top; });
        if (found == _tables->record.topRules.end())
            throw RangeError(QStringLiteral("Invalid top rule name ") + *top);
        copy._topState = found->state;
        copy._topTerm = found->term;
    }
    if (dialect)
        copy._dialect = _tables->parseDialect(dialect);
    return copy;
}

namespace {
// Joins two numbers, the low half first: 5 and 1 give 65541.
inline quint32 pair(const std::vector<quint16> &data, int i)
{
    return data[size_t(i)] | (quint32(data[size_t(i) + 1]) << 16);
}
} // namespace

// Searches the state's own actions, then its skip actions, and returns the first match, or 0 for
// none. An entry with term 0 matches any terminal. A kOther action in the first list answers
// before the skip list is looked at.
int LRParser::hasAction(int state, int terminal) const
{
    const auto &data = _tables->data;
    for (int set = 0; set < 2; ++set) {
        int i = stateSlot(state, set ? state_slot::kSkip : state_slot::kActions);
        for (;;) {
            const int next = data[size_t(i)];
            if (next == seq::kEnd) {
                const int code = data[size_t(i) + 1];
                if (code == seq::kNext) {
                    i = int(pair(data, i + 2));
                    continue;
                }
                if (code == seq::kOther)
                    return int(pair(data, i + 2));
                break;
            }
            if (next == terminal || next == 0)
                return int(pair(data, i + 1));
            i += 3;
        }
    }
    return 0;
}

// Visits the default reduction first, then the listed entries, until visit gives a value. The skip
// list and a closing kOther action are not visited, so validAction() does not find those either.
std::optional<int> LRParser::allActions(int state, const std::function<std::optional<int>(int)> &visit) const
{
    const auto &data = _tables->data;
    const int deflt = stateSlot(state, state_slot::kDefaultReduce);
    std::optional<int> result = deflt ? visit(deflt) : std::nullopt;
    for (int i = stateSlot(state, state_slot::kActions); !result; i += 3) {
        if (data[size_t(i)] == seq::kEnd) {
            if (data[size_t(i) + 1] == seq::kNext) {
                // The loop adds 3 before the next read, so a jump to 200 is stored as 197.
                i = int(pair(data, i + 2)) - 3;
                continue;
            }
            break;
        }
        result = visit(int(pair(data, i + 1)));
    }
    return result;
}

bool LRParser::validAction(int state, int action) const
{
    return allActions(state,
                      [action](int a) -> std::optional<int> {
                          if (a == action)
                              return 1;
                          return std::nullopt;
                      })
        .has_value();
}

// Returns a flat list of terms and the states they shift to. Each target state appears once, with
// the first term that leads to it.
std::vector<int> LRParser::nextStates(int state) const
{
    const auto &data = _tables->data;
    std::vector<int> result;
    for (int i = stateSlot(state, state_slot::kActions);; i += 3) {
        if (data[size_t(i)] == seq::kEnd) {
            if (data[size_t(i) + 1] == seq::kNext) {
                i = int(pair(data, i + 2)) - 3;
                continue;
            }
            break;
        }
        // The flag lies in the upper half of the action word, so it is shifted down to test that
        // half alone; for a shift, the lower half is the state.
        if ((data[size_t(i) + 2] & (action::kReduceFlag >> 16)) == 0) {
            const int value = data[size_t(i) + 1];
            bool seen = false;
            for (size_t j = 1; j < result.size(); j += 2)
                if (result[j] == value)
                    seen = true;
            if (!seen) {
                result.push_back(data[size_t(i)]);
                result.push_back(value);
            }
        }
    }
    return result;
}

// Returns the target of the group that lists state, or -1. With loose, the last group's target is
// taken without looking at its sources, so a term in the table then gets an answer.
int LRParser::getGoto(int state, int term, bool loose) const
{
    const auto &table = _tables->gotoTable;
    if (table.empty() || term < 0 || term >= table[0])
        return -1;
    for (int pos = table[size_t(term) + 1];;) {
        const int groupTag = table[size_t(pos++)];
        const bool last = groupTag & 1;
        const int target = table[size_t(pos++)];
        if (last && loose)
            return target;
        for (int end = pos + (groupTag >> 1); pos < end; ++pos)
            if (table[size_t(pos)] == state)
                return target;
        if (last)
            return -1;
    }
}

int LRParser::dynamicPrecedence(int term) const
{
    const auto &d = _tables->record.dynamicPrecedences;
    if (d.empty())
        return 0;
    auto found = d.find(term);
    return found == d.end() ? 0 : found->second;
}

// Gives the first term of that name, or -1 when there is none.
int LRParser::term(const QString &name) const
{
    const int i = int(_tables->nodeNames.indexOf(name));
    return i;
}

QString LRParser::nameOf(int term) const
{
    if (term < 0 || term >= _tables->nodeNames.size())
        return QString();
    return _tables->nodeNames[term];
}

} // namespace stelvane::notes::code::lr
