#pragma once

#include "stelvane_notes/src/editor/code/lezer/context.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"
#include "stelvane_notes/src/editor/code/lezer/tokenizer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace stelvane::notes::code::lr {

// Numbers of a packed text (base 46 digits from the space upward, '"' and '\'
// skipped, a digit of 46 or more ending a number, '~' alone for 65535; the
// first number is the count). More numbers than announced, or a character
// outside the digits, throws RangeError.
std::vector<quint16> decodeArray16(std::string_view text);
std::vector<quint32> decodeArray32(std::string_view text);

// Action word bits.
namespace action {
constexpr quint32 kValueMask = 0xFFFF;
constexpr quint32 kReduceFlag = 0x10000;
constexpr quint32 kGotoFlag = 0x20000;   // shift: push the value as a state only
constexpr quint32 kRepeatFlag = 0x20000; // reduce: store the node of a repeat term
constexpr quint32 kStayFlag = 0x40000;   // shift: consume, keep state; reduce: resume a saved state
constexpr int kReduceDepthShift = 19;
} // namespace action

// Slots of a state record.
namespace state_slot {
constexpr int kFlags = 0;
constexpr int kActions = 1;
constexpr int kSkip = 2;
constexpr int kTokenizerMask = 3;
constexpr int kDefaultReduce = 4;
constexpr int kForcedReduce = 5;
constexpr int kSize = 6;
} // namespace state_slot

namespace state_flag {
constexpr int kSkipped = 1;
constexpr int kAccepting = 2;
} // namespace state_flag

namespace seq {
constexpr int kEnd = 0xFFFF;
constexpr int kDone = 0;
constexpr int kNext = 1;
constexpr int kOther = 2;
} // namespace seq

// Which dialects are on and the terms they switch off.
struct Dialect {
    std::vector<bool> flags;                             // one per dialect, in record order
    std::shared_ptr<const std::vector<quint8>> disabled; // per term 0..maxTerm, 1 = off; null when none
    bool allows(int term) const
    {
        return !disabled || term < 0 || term >= int(disabled->size()) || (*disabled)[term] == 0;
    }
};

// The decoded tables, shared by every parser of a grammar and never changed.
// Every index inside them was checked when they were decoded.
struct Tables {
    LRParserSpec record; // the plain values of the record (its packed views are not read again)
    std::vector<quint32> states;
    std::vector<quint16> data;
    std::vector<quint16> gotoTable;
    std::vector<quint16> tokenData;
    std::shared_ptr<const ContextTracker> context;
    QStringList nodeNames; // split names plus repeatNodeCount empty names
    int minRepeatTerm = 0;
    int maxNode = 0;
    std::vector<TokenizerRef> tokenizers;
    std::vector<int> specialized;                      // the term of each specializer
    std::vector<SpecializerFn> specializers;           // same order; answer term * 2 + mode or negative
    std::vector<const std::vector<StyleRule> *> rules; // per node term, null when none

    Dialect parseDialect(const std::optional<QString> &names) const;
};

// One grammar with a chosen top rule and dialect set. Cheap to copy: copies
// share the decoded tables.
class LRParser {
public:
    // Decodes the record. Missing hand-written tokenizers or specializers, or a
    // tracker given when the record names none (or the reverse), throw
    // StateError; malformed tables throw RangeError.
    static LRParser deserialize(const LRParserSpec &record, const TokenizerMap &tokenizers = {},
                                const SpecializerMap &specializers = {},
                                std::shared_ptr<const ContextTracker> context = nullptr);
    // A parser over the same tables. dialect: space-separated names, exactly
    // those on (absent: this parser's set). top: a top rule name (absent:
    // this one's); an unknown name throws RangeError "Invalid top rule name X".
    LRParser configure(std::optional<QString> dialect, std::optional<QString> top = std::nullopt) const;

    int stateSlot(int state, int slot) const { return int(_tables->states[state * state_slot::kSize + slot]); }
    bool stateFlag(int state, int flag) const { return (stateSlot(state, state_slot::kFlags) & flag) != 0; }
    // The action for terminal in the state's action list or skip list, 0 when none.
    int hasAction(int state, int terminal) const;
    // The first non-absent result of visit over the default reduction and the listed actions.
    std::optional<int> allActions(int state, const std::function<std::optional<int>(int action)> &visit) const;
    bool validAction(int state, int action) const;
    // Flat (terminal, target state) pairs of the state's shifts.
    std::vector<int> nextStates(int state) const;
    // The state after reducing term in state, -1 when none.
    int getGoto(int state, int term, bool loose = false) const;
    int dynamicPrecedence(int term) const;
    // The first term with that node name, -1 when none.
    int term(const QString &name) const;
    // A term's node name, empty outside the table.
    QString nameOf(int term) const;

    int maxNode() const { return _tables->maxNode; }
    int minRepeatTerm() const { return _tables->minRepeatTerm; }
    int eofTerm() const { return _tables->maxNode + 1; }
    int maxTerm() const { return _tables->record.maxTerm; }
    const QStringList &nodeNames() const { return _tables->nodeNames; }
    // The style rules of a node term, null when it has none.
    const std::vector<StyleRule> *rules(int term) const
    {
        return term >= 0 && term < int(_tables->rules.size()) ? _tables->rules[term] : nullptr;
    }

    int topState() const { return _topState; }
    int topTerm() const { return _topTerm; }
    const Dialect &dialect() const { return _dialect; }
    const Tables &tables() const { return *_tables; }
    bool hasContext() const { return _tables->context != nullptr; }
    // Whether two parsers share one set of decoded tables.
    bool sharesTables(const LRParser &other) const { return _tables == other._tables; }

private:
    LRParser(std::shared_ptr<const Tables> tables, int topState, int topTerm, Dialect dialect)
        : _tables(std::move(tables)), _topState(topState), _topTerm(topTerm), _dialect(std::move(dialect))
    {
    }

    std::shared_ptr<const Tables> _tables;
    int _topState = 0;
    int _topTerm = 0;
    Dialect _dialect;
};

} // namespace stelvane::notes::code::lr
