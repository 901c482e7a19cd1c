/*
 * Defines the type-erased building blocks of an editor configuration and the typed wrappers that
 * callers use on top of them. Facet<In, Out> and StateField<T> turn typed callbacks into functions
 * over boxed Values and yield Extension objects, which can be nested in lists, precedences and
 * compartments. Configuration::resolve takes such a tree and returns the resolved addresses,
 * static values and dynamic slots. Change detection leans on box identity: the comparisons built
 * here treat one shared box as one unchanged value. The wrappers are light handles, because copies
 * share a core and therefore an id.
 */
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace stelvane::notes {

class EditorState;
class Transaction;
using StateRef = std::shared_ptr<const EditorState>;

// Values of facets and fields, boxed so the slot machinery can hold any
// type; typed wrappers below keep the casts out of callers.
struct ValueBox {
    virtual ~ValueBox() = default;
    // Equal numbers, texts and truth values count as the same value.
    virtual bool sameScalar(const ValueBox &) const { return false; }
};
using Value = std::shared_ptr<const ValueBox>;

// sameScalar looks at the contents only for arithmetic types and QString; for other types it
// answers false even when the contents match. The dynamic_cast makes the stored type count as
// well: a Box<int> holding 1 and a Box<double> holding 1.0 are not the same scalar.
template <class T>
struct Box : ValueBox {
    explicit Box(T v) : value(std::move(v)) {}
    T value;
    bool sameScalar(const ValueBox &other) const override {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, QString>) {
            auto *b = dynamic_cast<const Box<T> *>(&other);
            return b && b->value == value;
        }
        return false;
    }
};
template <class T>
Value box(T v) { return std::make_shared<const Box<T>>(std::move(v)); }
// The cast is unchecked, so T must be exactly the type that was boxed and v must not be null. The
// reference points into the box and ends with the last Value that owns it.
template <class T>
const T &unbox(const Value &v) { return static_cast<const Box<T> &>(*v).value; }

namespace state {
bool same(const Value &a, const Value &b);
bool sameArray(const std::vector<Value> &a, const std::vector<Value> &b);
} // namespace state

// The output of a facet without its own combine: the inputs in order.
template <class In>
struct FacetList {
    // Kept boxed, so building a list copies pointers rather than contents, and two lists can be
    // compared through their Values.
    std::vector<Value> items;
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    // The index is not checked; i must be below size().
    const In &operator[](size_t i) const { return unbox<In>(items[i]); }
};

// ---- extensions

struct ExtensionBase {
    virtual ~ExtensionBase() = default;
    virtual QString describe() const { return QStringLiteral("extension"); }
};
using Extension = std::shared_ptr<const ExtensionBase>;

// Facets, fields and providers all take their ids from here, so a number given out twice would
// confuse them in tables keyed by id.
int nextExtensionId();

// The erased form of a facet. combine must return a box of the facet's Out type, because the
// compare functions set by Facet::define unbox without a check.
struct FacetCore {
    int id = nextExtensionId();
    bool isStatic = false;
    std::function<Value(const std::vector<Value> &)> combine;
    std::function<bool(const Value &, const Value &)> compare;
    const Value &defaultValue() const;

private:
    // Mutable because cores are shared as const, and a const member could not fill it otherwise.
    mutable std::optional<Value> _default;
};
using FacetRef = std::shared_ptr<const FacetCore>;

// Being an ExtensionBase itself, a field can go into a configuration as it is, whereas a FacetCore
// gets there through a FacetProvider.
struct StateFieldCore : ExtensionBase {
    int id = nextExtensionId();
    std::function<Value(const EditorState &)> create;
    std::function<Value(const Value &, const Transaction &)> update;
    Extension provides;
    // The field's own std::function<ordered_json(const T &)>, when given.
    std::shared_ptr<const void> toJson;
    QString describe() const override { return QStringLiteral("StateField"); }
};
using FieldRef = std::shared_ptr<const StateFieldCore>;

// What a computed facet input depends on.
struct Dependency {
    // facet is set only for FacetDep and field only for FieldDep. The factories below keep that
    // pairing and leave both null for Doc and Selection.
    enum Kind { Doc, Selection, FacetDep, FieldDep } kind;
    FacetRef facet;
    FieldRef field;
    static Dependency doc() { return {Doc, nullptr, nullptr}; }
    static Dependency selection() { return {Selection, nullptr, nullptr}; }
    static Dependency of(FacetRef f) { return {FacetDep, std::move(f), nullptr}; }
    static Dependency of(FieldRef f) { return {FieldDep, nullptr, std::move(f)}; }
};

// One input to a facet. Its id is separate from the facet's own, so several inputs to one facet
// can be told apart.
struct FacetProvider : ExtensionBase {
    int id = nextExtensionId();
    FacetRef facet;
    int kind = 0;  // 0 static input, 1 computed
    Value value;
    std::function<Value(const EditorState &)> computeValue;
    std::vector<Dependency> dependencies;
    QString describe() const override { return QStringLiteral("FacetProvider"); }
};
using ProviderRef = std::shared_ptr<const FacetProvider>;

struct PrecExtension : ExtensionBase {
    Extension inner;
    int prec = 2;
};

struct ExtensionList : ExtensionBase {
    explicit ExtensionList(std::vector<Extension> items) : items(std::move(items)) {}
    std::vector<Extension> items;
};
Extension extensionList(std::vector<Extension> items);

// Contributes other extensions through `extension` (the view's plugins).
struct ExtensionProvider : ExtensionBase {
    Extension extension;
};

namespace Prec {
Extension highest(Extension e);
Extension high(Extension e);
Extension lowest(Extension e);
} // namespace Prec

class StateEffect;

// A reconfigurable part of the configuration; identity is all it has.
class Compartment : public std::enable_shared_from_this<Compartment> {
public:
    // Created inside a shared_ptr from the start, which shared_from_this needs in order to hand
    // out an owning pointer.
    static std::shared_ptr<const Compartment> make() { return std::make_shared<const Compartment>(); }
    Extension of(Extension content) const;
    StateEffect reconfigure(Extension content) const;
};
using CompartmentRef = std::shared_ptr<const Compartment>;

struct CompartmentInstance : ExtensionBase {
    CompartmentRef compartment;
    Extension inner;
};

// Compartment contents, keyed by identity.
using CompartmentMap = std::map<const Compartment *, std::pair<CompartmentRef, Extension>>;

// ---- typed facets and fields

template <class In, class Out = FacetList<In>>
class Facet {
public:
    // combine may stay empty only when Out is FacetList<In>. With another Out it is required,
    // since calling an empty std::function throws. compare is optional in both cases.
    struct Config {
        std::function<Out(const std::vector<In> &)> combine;
        std::function<bool(const Out &, const Out &)> compare;
        bool isStatic = false;
    };
    // Each call makes a new core with a new id, so two facets defined from equal configs are still
    // different facets. Define once and share the result.
    static Facet define(Config config = {}) {
        auto core = std::make_shared<FacetCore>();
        core->isStatic = config.isStatic;
        if constexpr (std::is_same_v<Out, FacetList<In>>) {
            if (!config.combine) {
                // The inputs are neither unboxed nor merged: three inputs give a list of size 3 in
                // the same order.
                core->combine = [](const std::vector<Value> &inputs) { return box(FacetList<In>{inputs}); };
                if (auto compare = config.compare)
                    core->compare = [compare](const Value &a, const Value &b) {
                        // One box shared by both sides settles the matter, so the given compare
                        // runs only for distinct boxes.
                        return a == b || compare(unbox<FacetList<In>>(a), unbox<FacetList<In>>(b));
                    };
                else
                    core->compare = [](const Value &a, const Value &b) {
                        return a == b || state::sameArray(unbox<FacetList<In>>(a).items, unbox<FacetList<In>>(b).items);
                    };
                return Facet(core);
            }
        }
        auto combine = config.combine;
        // Also reached when Out is FacetList<In> but the config brings its own combine. The
        // callback expects plain In values, so each input is copied out of its box on every run.
        core->combine = [combine](const std::vector<Value> &inputs) {
            std::vector<In> typed;
            typed.reserve(inputs.size());
            for (const Value &v : inputs)
                typed.push_back(unbox<In>(v));
            return box(combine(typed));
        };
        if (config.compare) {
            auto compare = config.compare;
            core->compare = [compare](const Value &a, const Value &b) {
                return a == b || compare(unbox<Out>(a), unbox<Out>(b));
            };
        } else {
            core->compare = state::same;
        }
        return Facet(core);
    }

    // The provider's kind keeps its default 0, a static input. Each call makes a new provider, so
    // giving the same value twice contributes two inputs.
    Extension of(In value) const {
        auto p = std::make_shared<FacetProvider>();
        p->facet = _core;
        p->value = box(std::move(value));
        return p;
    }
    // Defined at the end of the header, after computeProvider has been declared.
    Extension compute(std::vector<Dependency> deps, std::function<In(const EditorState &)> get) const;

    const FacetRef &core() const { return _core; }
    operator Dependency() const { return Dependency::of(_core); }

private:
    explicit Facet(FacetRef core) : _core(std::move(core)) {}
    FacetRef _core;
};

// Picks out the field types whose == compares addresses, a cheap test for "nothing changed".
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
class StateField {
public:
    struct Config {
        std::function<T(const EditorState &)> create;
        std::function<T(const T &, const Transaction &)> update;
        std::function<Extension(const StateField &)> provide = {};
        // A field whose update answers the same value keeps the old box.
        std::function<bool(const T &, const T &)> same = {};
        // The JSON form of the field's value; kept with the field for its
        // readers, none here.
        std::function<nlohmann::ordered_json(const T &)> toJson = {};
    };
    using ToJson = std::function<nlohmann::ordered_json(const T &)>;
    static StateField define(std::function<T(const EditorState &)> create,
                             std::function<T(const T &, const Transaction &)> update) {
        return define(Config{std::move(create), std::move(update), {}, {}});
    }
    static StateField define(Config config) {
        auto core = std::make_shared<StateFieldCore>();
        auto create = config.create;
        auto update = config.update;
        auto sameFn = config.same;
        core->create = [create](const EditorState &s) { return box(create(s)); };
        core->update = [update, sameFn](const Value &v, const Transaction &tr) {
            // The old value is only lent to update; the result is a separate T, which is compared
            // before it is boxed.
            T next = update(unbox<T>(v), tr);
            bool unchanged = false;
            // A given same decides first; without one, shared pointers are compared by address.
            // With neither, unchanged stays false: an int field going from 3 to 3 gets a new box,
            // and anything comparing boxes by pointer sees a change.
            if (sameFn)
                unchanged = sameFn(next, unbox<T>(v));
            else if constexpr (IsSharedPtr<T>::value)
                unchanged = next == unbox<T>(v);
            if (unchanged)
                return v;
            return box(std::move(next));
        };
        // shared_ptr<const void> remembers how to destroy the real object, so the core needs no
        // knowledge of T. The cast in toJson() fits because both ends use the ToJson of the same
        // StateField<T>.
        if (config.toJson)
            core->toJson = std::make_shared<const ToJson>(std::move(config.toJson));
        // provide takes the finished handle as its argument, so the handle must exist first. It
        // shares the core, which is still writable here, so provides becomes visible through it
        // although set later.
        StateField field(core);
        if (config.provide)
            core->provides = config.provide(field);
        return field;
    }
    const FieldRef &core() const { return _core; }
    // The JSON form the field was defined with; none without one.
    const ToJson *toJson() const { return static_cast<const ToJson *>(_core->toJson.get()); }
    operator Extension() const { return _core; }
    operator Dependency() const { return Dependency::of(_core); }

private:
    explicit StateField(FieldRef core) : _core(std::move(core)) {}
    FieldRef _core;
};

// ---- resolved configuration

struct DynamicSlot {
    std::function<int(EditorState &)> create;
    std::function<int(EditorState &, const Transaction &)> update;
    std::function<int(EditorState &, const EditorState &old)> reconfigure;
};

// resolve hands this out as a pointer to const, so a changed tree or compartment content calls for
// a new Configuration, not an edit to a shared one.
class Configuration {
public:
    static std::shared_ptr<const Configuration> resolve(Extension base, const CompartmentMap &compartments,
                                                        const EditorState *oldState = nullptr);
    Value staticFacet(const FacetCore &facet) const;
    std::optional<int> addressOf(int id) const;

    Extension base;
    // The raw pointer key stays valid because the CompartmentRef stored beside it owns the
    // compartment.
    CompartmentMap compartments;
    std::vector<DynamicSlot> dynamicSlots;
    std::unordered_map<int, int> address;
    std::vector<Value> staticValues;
    std::map<int, std::vector<ProviderRef>> facets;
    std::vector<int> statusTemplate;
};
using ConfigRef = std::shared_ptr<const Configuration>;

namespace state {
std::vector<Extension> flatten(const Extension &root, const CompartmentMap &compartments, CompartmentMap &newCompartments);
int ensureAddr(EditorState &state, int address);
bool ensureAll(EditorState &state, const std::vector<int> &addresses);
Value getAddr(const EditorState &state, int address);
} // namespace state

// A computed provider; throws on a static facet.
Extension computeProvider(const FacetRef &facet, std::vector<Dependency> deps,
                          std::function<Value(const EditorState &)> compute);

template <class In, class Out>
Extension Facet<In, Out>::compute(std::vector<Dependency> deps, std::function<In(const EditorState &)> get) const {
    // get's result is boxed as In, the type that the facet's combine later unboxes; another type
    // here would break that unchecked cast.
    return computeProvider(_core, std::move(deps), [get](const EditorState &s) { return box(get(s)); });
}

} // namespace stelvane::notes
