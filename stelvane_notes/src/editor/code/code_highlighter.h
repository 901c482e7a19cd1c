#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"
#include "stelvane_notes/src/editor/state/rangeset.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/tree.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::notes::code {

// A mark decoration of one highlight class text ("codeKeyword", "quote em").
class CodeMark final : public RangeValue {
public:
    explicit CodeMark(QString classes) : _classes(std::move(classes)) {}
    const QString &classes() const { return _classes; }
    bool eq(const RangeValue &other) const override {
        return _classes == static_cast<const CodeMark &>(other)._classes;
    }
    QString toString() const override { return _classes; }

private:
    QString _classes;
};

// The one mark of a class text, made on first use.
RangeValueRef codeMark(const QString &classes);

// Whether fenced code is highlighted by its language (true unless some
// provider says false). HTML is highlighted either way.
const Facet<bool, bool> &codeLanguages();

// The effect of a background slice that produced results for a visible block.
const StateEffectType<bool> &moreRead();

// Whether the code highlighter draws the node's text (so the markdown
// highlighter leaves it alone): code lines of a fence with a known language,
// and HTML blocks, tags and comment blocks.
bool codeDraws(const EditorState &state, const syntax::NodeRef &node);

// What a note state needs for the highlighter: its codeDraws test on the
// markdown tree highlighter's nestedLanguage facet. The view hosts the
// CodeHighlighter itself, at high precedence.
Extension codeHighlight();

// What the highlighter reads of its view.
class CodeView {
public:
    virtual ~CodeView() = default;
    virtual StateRef state() const = 0;
    // The visible document ranges, in order.
    virtual std::vector<std::pair<int, int>> visibleRanges() const = 0;
    virtual void dispatch(const TransactionSpec &tr) = 0;
};

// One view update as the highlighter sees it.
struct CodeViewUpdate {
    StateRef startState;
    StateRef state;
    std::vector<TransactionRef> transactions;
    bool viewportChanged = false;
    bool docChanged() const;
    // The combined document changes (empty when none).
    ChangeSet changes() const;
};

// Starts a one-shot timer and answers the function that cancels it.
using SliceTimer = std::function<std::function<void()>(int ms, std::function<void()> run)>;
// A Qt single-shot timer on the current thread.
SliceTimer qtSliceTimer();

// Colours fenced code and HTML inside a markdown note: reads only what is
// visible, under the build budget, then in background slices; keeps what it
// read across edits and redraws only the blocks whose results changed.
class CodeHighlighter {
public:
    explicit CodeHighlighter(CodeView &view, SliceTimer timer = qtSliceTimer());
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;

    const RangeSetRef &decorations() const { return _decorations; }
    void update(const CodeViewUpdate &update);
    void destroy();

    // What a background slice has to do (blocks not yet read to their end).
    bool pendingWork() const { return !_pending.empty(); }
    bool timerRunning() const { return bool(_cancel); }

    struct Block;
    struct Drawn;

private:
    RangeSetRef build(const std::optional<ChangeSet> &changes);
    std::shared_ptr<Block> blockFor(const EditorState &state, const syntax::NodeRef &node,
                                    const std::optional<ChangeSet> &changes);
    bool read(const std::shared_ptr<Block> &block, int nodeStart, int visibleFrom, int visibleTo, const Budget &budget);
    RangeSetRef all(const std::vector<Drawn> &drawn) const;
    RangeSetRef patched(const std::vector<Drawn> &before, const std::vector<Drawn> &now,
                        const std::optional<ChangeSet> &changes) const;
    void slice();
    void startTimer();
    void cancelTimer();

    CodeView &_view;
    SliceTimer _timer;
    std::function<void()> _cancel;
    RangeSetRef _decorations;
    std::vector<Drawn> _drawn;
    std::vector<std::pair<std::shared_ptr<Block>, int>> _pending;
};

} // namespace stelvane::notes::code
