#pragma once

#include "stelvane_notes/src/editor/state/rangeset.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <QMap>

#include <optional>

namespace stelvane::notes {

class EditorViewLike;
class ViewUpdate;

// What the view should bring into sight after a transaction.
struct ScrollTarget {
    SelectionRange range;
    QString y = QStringLiteral("nearest");
    QString x = QStringLiteral("nearest");
    int yMargin = 5;
    int xMargin = 5;
    bool isSnapshot = false;
    ScrollTarget map(const ChangeDesc &changes) const;
};

// Settings of the platform keyboard; absent fields are read by the text input.
struct EditorInputAttributes {
    enum class Capitalization { none, sentences, words, characters };
    enum class InputType { text, multiline, url, emailAddress, number };
    enum class InputAction { newline, done, go, send, next };

    std::optional<bool> autocorrect;
    std::optional<Capitalization> textCapitalization;
    std::optional<bool> enableSuggestions;
    std::optional<InputType> inputType;
    std::optional<InputAction> inputAction;

    bool operator==(const EditorInputAttributes &) const = default;
};
size_t qHash(const EditorInputAttributes &a, size_t seed = 0);

struct ScrollInsets {
    std::optional<double> left, top, right, bottom;
};

using AttributeMap = QMap<QString, QString>;
using DecorationsFn = std::function<RangeSetRef(const EditorViewLike &)>;
using DecorationSource = std::variant<RangeSetRef, DecorationsFn>;
using AtomicRangesFn = std::function<RangeSetRef(const EditorViewLike &)>;
using ScrollMarginsFn = std::function<std::optional<ScrollInsets>(const EditorViewLike &)>;
using UpdateListener = std::function<void(const ViewUpdate &)>;
// An effect to add when the view's focus changes, given the new focus.
using FocusChangeFn = std::function<std::optional<StateEffect>(const EditorState &state, bool focused)>;
// A handler of pasted text; true when it took the paste.
using PasteHandler = std::function<bool(const QString &text, EditorViewLike &view)>;

// What commands see of an editor view: its current state, a way to apply
// transactions, and the view-level configuration slots.
class EditorViewLike {
public:
    virtual ~EditorViewLike() = default;
    virtual StateRef state() const = 0;
    // Applies the transactions in order.
    virtual void update(const std::vector<TransactionRef> &transactions) = 0;
    // A transaction is applied as is; a request is resolved against the
    // current state first.
    void dispatch(const Dispatchable &d);

    static const Facet<bool, bool> &editable();
    static const Facet<EditorInputAttributes, EditorInputAttributes> &contentAttributes();
    static const Facet<AttributeMap, AttributeMap> &editorAttributes();
    static const Facet<DecorationSource> &decorations();
    static const Facet<AtomicRangesFn> &atomicRanges();
    static const Facet<ScrollMarginsFn> &scrollMargins();
    static const Facet<UpdateListener> &updateListener();
    static const Facet<FocusChangeFn> &focusChangeEffect();
    static const StateEffectType<ScrollTarget> &scrollIntoViewEffect();
    static StateEffect scrollIntoView(int pos);
};

// The compartment the input extension keeps its keyboard settings in.
const CompartmentRef &assistSlot();

// The least view: keeps the state and applies what it is given.
class StateHolder : public EditorViewLike {
public:
    explicit StateHolder(StateRef state) : _state(std::move(state)) {}
    StateRef state() const override { return _state; }
    void update(const std::vector<TransactionRef> &transactions) override;
    // Every transaction applied so far, in order.
    const std::vector<TransactionRef> &applied() const { return _applied; }

private:
    StateRef _state;
    std::vector<TransactionRef> _applied;
};

using Command = std::function<bool(EditorViewLike &)>;

} // namespace stelvane::notes
