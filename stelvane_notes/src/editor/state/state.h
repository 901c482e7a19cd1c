/*
 * Models editing as a chain of immutable steps: a request describes an edit, a transaction ties it
 * to one start state, and the transaction leads to the next state. A TransactionSpec goes into
 * EditorState::update, the resulting Transaction keeps that state as its start, and
 * Transaction::state reaches the follow-up through applyTransaction. Effects and annotations
 * travel inside the transaction as boxed values, and the address of a type's core tells what a box
 * holds. Facets and fields are looked up through untyped cores as well, with thin templates
 * restoring the C++ type.
 */
#pragma once

#include "stelvane_notes/src/editor/state/change.h"
#include "stelvane_notes/src/editor/state/facet.h"
#include "stelvane_notes/src/editor/state/selection.h"

#include <nlohmann/json_fwd.hpp>

#include <QMap>
#include <QVariant>

namespace stelvane::notes {

// ---- effects and annotations

struct EffectTypeCore {
    // Maps a value through changes; none drops the effect.
    std::function<std::optional<Value>(const Value &, const ChangeDesc &)> map;
};
using EffectTypeRef = std::shared_ptr<const EffectTypeCore>;

class StateEffect {
public:
    StateEffect(EffectTypeRef type, Value value) : _type(std::move(type)), _value(std::move(value)) {}
    const EffectTypeRef &type() const { return _type; }
    const Value &value() const { return _value; }
    // Compares core pointers, not value types: two effect types defined with the same T stay
    // distinct. Match with this before unboxing value(), since the box itself is passed around
    // untyped.
    template <class T>
    bool is(const T &typed) const { return _type == typed.core(); }

    std::optional<StateEffect> map(const ChangeDesc &mapping) const;
    static std::vector<StateEffect> mapEffects(const std::vector<StateEffect> &effects, const ChangeDesc &mapping);

private:
    EffectTypeRef _type;
    Value _value;
};

// Copies share one core and therefore match each other, while a second define() makes a new
// identity. Define a type once and keep it; defining it again at the point of use would give
// effects that no earlier is() check recognises.
template <class T>
class StateEffectType {
public:
    // Wraps the typed mapper so that it can be stored untyped: unbox, map, box again. Without a
    // mapper core->map stays an empty std::function, which throws when called, so code that maps
    // effects has to test it first.
    static StateEffectType define(std::function<std::optional<T>(const T &, const ChangeDesc &)> map = {}) {
        auto core = std::make_shared<EffectTypeCore>();
        if (map)
            core->map = [map](const Value &v, const ChangeDesc &d) -> std::optional<Value> {
                std::optional<T> out = map(unbox<T>(v), d);
                if (!out)
                    return std::nullopt;
                Value boxed = box(std::move(*out));
                // If state::same accepts the pair, the original box is handed on, so an effect
                // that mapping leaves alone keeps its old Value object.
                return state::same(boxed, v) ? v : boxed;
            };
        return StateEffectType(core);
    }
    StateEffect of(T value) const { return StateEffect(_core, box(std::move(value))); }
    const EffectTypeRef &core() const { return _core; }

private:
    explicit StateEffectType(EffectTypeRef core) : _core(std::move(core)) {}
    EffectTypeRef _core;
};

// Carries no data because the address of the allocated object is the whole identity; each define()
// below must allocate its own.
struct AnnotationTypeCore {};
using AnnotationTypeRef = std::shared_ptr<const AnnotationTypeCore>;

struct Annotation {
    AnnotationTypeRef type;
    Value value;
};

template <class T>
class AnnotationType {
public:
    static AnnotationType define() { return AnnotationType(std::make_shared<AnnotationTypeCore>()); }
    Annotation of(T value) const { return Annotation{_core, box(std::move(value))}; }
    const AnnotationTypeRef &core() const { return _core; }

private:
    explicit AnnotationType(AnnotationTypeRef core) : _core(std::move(core)) {}
    AnnotationTypeRef _core;
};

// ---- requests and transactions

class Transaction;
using TransactionRef = std::shared_ptr<const Transaction>;

// Unset optionals mean "not asked for", which differs from asking for an empty value: a spec
// without a selection is not a request to clear it.
struct TransactionSpec {
    std::optional<ChangeSpec> changes;
    std::optional<EditorSelection> selection;
    std::vector<StateEffect> effects;
    std::vector<Annotation> annotations;
    std::optional<QString> userEvent;
    bool scrollIntoView = false;
    // Three-way: unset is distinct from false, so test has_value() before reading it as a yes or
    // no.
    std::optional<bool> filter;
};

using Dispatchable = std::variant<TransactionRef, TransactionSpec>;

// Here changes is a full ChangeSet, no longer optional. There is no place for userEvent or filter,
// so both must be dealt with before a request takes this form.
struct ResolvedTransaction {
    ChangeSet changes;
    std::optional<EditorSelection> selection;
    std::vector<StateEffect> effects;
    std::vector<Annotation> annotations;
    bool scrollIntoView = false;
};

class Transaction : public std::enable_shared_from_this<Transaction> {
public:
    static const AnnotationType<qint64> &time();
    static const AnnotationType<QString> &userEvent();
    static const AnnotationType<bool> &addToHistory();

    // Adds a time annotation unless one is given; checks the selection.
    static TransactionRef create(StateRef start, ChangeSet changes, std::optional<EditorSelection> selection,
                                 std::vector<StateEffect> effects, std::vector<Annotation> annotations,
                                 bool scrollIntoView);

    const StateRef &startState() const { return _start; }
    const ChangeSet &changes() const { return _changes; }
    const std::optional<EditorSelection> &selection() const { return _selection; }
    const std::vector<StateEffect> &effects() const { return _effects; }
    const std::vector<Annotation> &annotations() const { return _annotations; }
    bool scrollIntoView() const { return _scrollIntoView; }

    DocRef newDoc() const;
    EditorSelection newSelection() const;
    StateRef state() const;
    bool docChanged() const { return !_changes.empty(); }
    bool reconfigured() const;
    Value annotationValue(const AnnotationTypeRef &type) const;
    template <class T>
    std::optional<T> annotation(const AnnotationType<T> &type) const {
        // An empty Value becomes nullopt. Unboxing as T matches the boxing in
        // AnnotationType<T>::of, because the typed key is the same on both sides.
        Value v = annotationValue(type.core());
        if (!v)
            return std::nullopt;
        return unbox<T>(v);
    }
    bool isUserEvent(const QString &event) const;

    // Tag for the constructor below, which has to be public for std::make_shared to reach it. Use
    // create() instead, since that is where the time annotation and the selection check come in.
    struct Private {};
    Transaction(Private, StateRef start, ChangeSet changes, std::optional<EditorSelection> selection,
                std::vector<StateEffect> effects, std::vector<Annotation> annotations, bool scroll);

private:
    friend class EditorState;
    StateRef _start;
    ChangeSet _changes;
    std::optional<EditorSelection> _selection;
    std::vector<StateEffect> _effects;
    std::vector<Annotation> _annotations;
    bool _scrollIntoView;
    // Mutable so that const methods can fill these in later: transactions are shared as pointers
    // to const.
    mutable DocRef _doc;
    mutable StateRef _state;
    mutable const EditorState *_building = nullptr;  // the state while it is being made
};

// ---- the state's own facets

enum class CharCategory { word, space, other };
QString toString(CharCategory c);

// An answer of a change filter: accept, drop all, or ranges to protect.
using ChangeFilterResult = std::variant<bool, std::vector<int>>;
using ChangeFilter = std::function<ChangeFilterResult(const Transaction &)>;
// A transaction filter's answer: replacement transaction(s) or requests.
using TransactionFilter = std::function<std::vector<Dispatchable>(const Transaction &)>;
using TransactionExtender = std::function<std::optional<TransactionSpec>(const Transaction &)>;
using LanguageData = std::function<std::vector<QVariantMap>(const EditorState &, int pos, int side)>;
using Phrases = QMap<QString, QString>;

// A new range and the changes made at it (one step of changeByRange).
struct RangeChange {
    // The range belongs with its own changes only; with several ranges, the edits made at the
    // others can still shift it.
    SelectionRange range;
    ChangeSpec changes;
};

// Must be owned by a shared_ptr, as shared_from_this throws std::bad_weak_ptr on an object that is
// not.
class EditorState : public std::enable_shared_from_this<EditorState> {
public:
    // The optional output tells "no separator configured" apart from a configured one, in the form
    // that text::splitLines accepts.
    static const Facet<QString, std::optional<QString>> &lineSeparator();
    static const Facet<bool, bool> &allowMultipleSelections();
    static const Facet<bool, bool> &readOnlyFacet();
    static const Facet<int, int> &tabSizeFacet();
    static const Facet<Phrases> &phrases();
    static const Facet<LanguageData> &languageData();
    static const Facet<ChangeFilter> &changeFilter();
    static const Facet<TransactionFilter> &transactionFilter();
    static const Facet<TransactionExtender> &transactionExtender();
    static const StateEffectType<Extension> &reconfigure();
    static const StateEffectType<Extension> &appendConfig();
    static const StateEffectType<std::pair<CompartmentRef, Extension>> &reconfigureCompartment();

    static StateRef create(const QString &doc = {}, Extension extensions = {});

    TransactionRef update(const TransactionSpec &request) const;
    // Takes finished transactions and open requests mixed in one list, the same type that a
    // TransactionFilter returns.
    TransactionRef updateAll(const std::vector<Dispatchable> &requests) const;

    template <class In, class Out>
    const Out &facet(const Facet<In, Out> &f) const { return unbox<Out>(facetValue(*f.core())); }
    Value facetValue(const FacetCore &facet) const;
    // Passes require = true, whereas fieldOrNull passes false and turns an empty Value into
    // nullptr. Use the pointer form for a field that the configuration may lack.
    template <class T>
    const T &field(const StateField<T> &f) const { return unbox<T>(fieldValue(*f.core(), true)); }
    template <class T>
    const T *fieldOrNull(const StateField<T> &f) const {
        Value v = fieldValue(*f.core(), false);
        return v ? &unbox<T>(v) : nullptr;
    }
    Value fieldValue(const StateFieldCore &field, bool require) const;

    const ConfigRef &config() const { return _config; }
    const DocRef &doc() const { return _doc; }
    const EditorSelection &selection() const { return _selection; }

    bool readOnly() const { return facet(readOnlyFacet()); }
    int tabSize() const { return facet(tabSizeFacet()); }
    QString lineBreak() const;
    QString sliceDoc(int from = 0, std::optional<int> to = {}) const;
    DocRef toText(const QString &text) const;
    nlohmann::ordered_json toJson() const;
    QString phrase(const QString &phrase, const QStringList &insert = {}) const;
    QVariantList languageDataAt(const QString &name, int pos, int side = -1) const;
    std::function<CharCategory(const QString &)> charCategorizer(int at) const;

    ChangeSet changes(const ChangeSpec &request) const;
    // Returns a request, not a transaction, so a caller can still add effects or a user event
    // before passing it to update().
    TransactionSpec changeByRange(const std::function<RangeChange(const SelectionRange &)> &f) const;
    TransactionSpec replaceSelection(const DocRef &text) const;

    // Used by Transaction::state.
    StateRef applyTransaction(const Transaction &tr) const;

    // Slot storage, filled while the state is made.
    std::vector<Value> values;
    std::vector<int> status;
    // The non-const reference lets the callback write to values and status of the state being
    // made.
    std::function<int(EditorState &, const DynamicSlot &)> computeSlot;

    struct Private {};
    EditorState(Private, ConfigRef config, DocRef doc, EditorSelection selection);

private:
    static StateRef construct(ConfigRef config, DocRef doc, EditorSelection selection, std::vector<Value> values,
                              std::function<int(EditorState &, const DynamicSlot &)> compute,
                              const Transaction *tr);
    ConfigRef _config;
    DocRef _doc;
    EditorSelection _selection;
};

// A provider whose input is read from a field.
template <class In, class Out, class T>
Extension facetFrom(const Facet<In, Out> &facet, const StateField<T> &field,
                    std::function<In(const T &)> get = {}) {
    // The field is the one declared dependency, so get must work from its argument alone. Both
    // captures are copies because the lambda outlives this call.
    return facet.compute({Dependency(field)}, [field, get](const EditorState &s) -> In {
        if (get)
            return get(s.field(field));
        // A getter may be left out when T converts to In, as with an int field feeding
        // tabSizeFacet. Otherwise the provider yields In{}, for instance 0 for an int input. The
        // test has to be constexpr, as the return would not compile for a T that cannot convert.
        if constexpr (std::is_convertible_v<T, In>)
            return s.field(field);
        else
            return In{};
    });
}

namespace state {
std::vector<int> joinRanges(const std::vector<int> &a, const std::vector<int> &b);
} // namespace state

} // namespace stelvane::notes
