#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::notes::code::lr {

class LrWork;

// A nested language for a node, or for ascending (start, end) ranges of the
// outer text joined into one text (an overlay).
struct Mount {
    CodeLanguageRef language;
    std::optional<std::vector<std::pair<int, int>>> ranges;
};

// (work, node term, node start, node end, cursor at the node or null for the
// whole text) -> a mount or none. A rule reads the cursor or forks it, never
// moves it.
using MountRule =
    std::function<std::optional<Mount>(LrWork &work, int term, int start, int end, const RecordCursor *cursor)>;

// A grammar-driven code language. Make it with std::make_shared (works keep
// their language alive).
class LrLanguage final : public CodeLanguage {
public:
    using ParserFactory = std::function<LRParser()>;

    explicit LrLanguage(ParserFactory factory, MountRule mount = {});

    // The parser, built on first use.
    const LRParser &parser() const;
    const MountRule &mountRule() const { return _mount; }

    CodeWorkRef start(const QString &text) const override;
    CodeWorkRef resume(const CodeWorkRef &previous, const QString &text) const override;

private:
    ParserFactory _factory;
    mutable std::optional<LRParser> _parser;
    MountRule _mount;
};

// The work of an LR language over one text: one parse advanced under a
// budget, its current tree, highlight spans, and the works of nested languages.
class LrWork final : public CodeWork {
public:
    LrWork(std::shared_ptr<const LrLanguage> language, QString text, std::unique_ptr<Parse> parse);
    ~LrWork() override;

    const CodeLanguage *language() const override { return _language.get(); }
    const LrLanguage &lrLanguage() const { return *_language; }
    const QString &text() const { return _text; }
    int parsedTo() const override;
    bool done() const override;
    void work(int upTo, const Budget &budget) override;
    void spans(int from, int to, const SpanEmit &sink, const Budget *budget = nullptr) override;
    // The same with classes that every run starts from.
    void spans(int from, int to, const SpanEmit &sink, const Budget *budget, const QString &inherited);

    Parse &parse() { return *_parse; }
    const Parse &parse() const { return *_parse; }
    const LRParser &parser() const { return _parse->parser(); }
    // The current tree: the result when finished, else a snapshot.
    ParsedCodeRef parsed();
    // A cursor after the last record of the current tree.
    RecordCursor cursor();
    // A value computed once per tree.
    template <class T>
    const T &memo(const std::function<T()> &compute)
    {
        ParsedCodeRef code = parsed();
        if (_memoCode != code || !_memoValue.has_value() || _memoValue.type() != typeid(T)) {
            _memoValue = compute();
            _memoCode = code;
        }
        return *std::any_cast<T>(&_memoValue);
    }
    std::optional<Mount> mountOn(int term, int start, int end, const RecordCursor *cursor);
    // The direct children of the node at cursor, from the last to the first;
    // visit answers true to go on.
    void eachChild(const RecordCursor &cursor, const std::function<bool(const RecordCursor &child)> &visit);
    // Spans of a nested language over part of a mounted node.
    void nested(const Mount &mount, int nodeStart, int nodeEnd, int from, int to, const QString &inherited,
                const SpanEmit &callback);

    bool pending() const { return _pending; }
    int changeStart() const { return _changeStart; }
    int delta() const { return _delta; }

private:
    friend class LrLanguage;
    struct Inner {
        CodeLanguageRef language;
        QString text;
        CodeWorkRef work;
        std::optional<std::vector<std::pair<int, int>>> ranges;
    };
    // Works by key in insertion order, with an index: a long file mounts
    // many nodes, and each is looked up on every highlight.
    struct InnerMap {
        std::vector<std::pair<int, std::shared_ptr<Inner>>> items;
        QHash<int, size_t> index;
    };
    static std::shared_ptr<Inner> findInner(const InnerMap &map, int key);
    void runInner(Inner &inner, int upTo);

    std::shared_ptr<const LrLanguage> _language;
    QString _text;
    std::unique_ptr<Parse> _parse;
    InnerMap _inners;
    std::shared_ptr<const InnerMap> _previousInners;
    int _changeStart = 0;
    int _delta = 0;
    int _snapshotAt = -1;
    ParsedCodeRef _snapshot;
    bool _pending = false;
    const Budget *_budget = nullptr;
    std::any _memoValue;
    ParsedCodeRef _memoCode;
};

} // namespace stelvane::notes::code::lr
