/*
 * Declares the undo and redo history as immutable values kept in a state field. A HistoryState
 * holds two branches of HistEvents, and its methods are const: they hand back another shared
 * state, or a transaction, and leave the one they were called on as it was. The free functions in
 * the history namespace give the extension, the commands that act on a view, and the branch
 * helpers, which likewise take a branch by const reference and return one by value.
 */
#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

#include <nlohmann/json_fwd.hpp>

namespace stelvane::notes {

// One undoable step: the inverse of the recorded change(s) and the
// selections the user moved through after it.
struct HistEvent {
    // Absent in an event that records no change; check before use, as with the other optional
    // members.
    std::optional<ChangeSet> changes;
    std::vector<StateEffect> effects;
    std::optional<ChangeDesc> mapped;
    std::optional<EditorSelection> startSelection;
    std::vector<EditorSelection> selectionsAfter;

    static HistEvent selection(std::vector<EditorSelection> selections);
    // May answer nullopt, so a caller has to test the result before adding it to a branch.
    static std::optional<HistEvent> fromTransaction(const Transaction &tr,
                                                    std::optional<EditorSelection> selection = {});
    nlohmann::ordered_json toJson() const;
};
using Branch = std::vector<HistEvent>;

struct HistoryResolvedConfig {
    int branchDepth = 100;
    int groupDelay = 500;
    std::function<bool(const Transaction &, bool adjacent)> joinTest;
};
struct HistoryConfig {};

struct HistoryState {
    Branch done;
    Branch undone;
    qint64 lastTime = 0;
    std::optional<QString> lastUserEvent;

    static std::shared_ptr<const HistoryState> empty();
    std::shared_ptr<const HistoryState> addChanges(const HistEvent &event, qint64 time,
                                                   const std::optional<QString> &userEvent,
                                                   const HistoryResolvedConfig &config, const Transaction &tr) const;
    std::shared_ptr<const HistoryState> addSelection(const EditorSelection &selection, qint64 time,
                                                     const std::optional<QString> &userEvent, int groupDelay) const;
    std::shared_ptr<const HistoryState> addMapping(const ChangeDesc &mapping) const;
    TransactionRef pop(int side, const EditorState &state, bool selectionOnly) const;
    nlohmann::ordered_json toJson() const;
};
using HistoryRef = std::shared_ptr<const HistoryState>;

namespace history {

// Carried by the fromHistory() annotation through a shared pointer to const, so code that reads it
// from a transaction can't alter the remaining branch it holds.
struct FromHistory {
    Branch rest;
    EditorSelection selection;
    int side;
};

const StateField<HistoryRef> &historyField();
const Facet<HistoryConfig, HistoryResolvedConfig> &historyConfig();
const Facet<std::function<std::vector<StateEffect>(const Transaction &)>> &invertedEffects();
const AnnotationType<QString> &isolateHistory();
const AnnotationType<std::shared_ptr<const FromHistory>> &fromHistory();

Extension history();
bool undo(EditorViewLike &view);
bool redo(EditorViewLike &view);
bool undoSelection(EditorViewLike &view);
bool redoSelection(EditorViewLike &view);

// Building blocks, exposed for their tests.
HistoryRef isolate(const HistoryRef &h);
Branch updateBranch(const Branch &branch, size_t to, size_t maxLength, const HistEvent &event);
Branch addSelectionToBranch(const Branch &branch, const EditorSelection &selection);
Branch addMappingToBranch(const Branch &branch, const ChangeDesc &mapping);
bool isAdjacent(const ChangeDesc &a, const ChangeDesc &b);

} // namespace history

} // namespace stelvane::notes
