/*
 * Turns a nested tree of extensions into a flat configuration and computes the values that fields
 * and facets hold in a state. Resolving flattens the tree by precedence, hands out addresses, and
 * only then builds the slots, because slots look up one another's addresses. An even address,
 * halved, indexes the state's computed values; an odd one, halved, indexes the configuration's
 * static values. Slots run through ensureAddr, which uses the state's status array to skip
 * finished slots and to catch cycles. A slot reports 1 for changed and 0 for unchanged, and its
 * dependents decide from that whether to recompute.
 */
#include "stelvane_notes/src/editor/state/facet.h"

#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <array>
#include <unordered_set>

namespace stelvane::notes {

// Fields, providers and facets are keyed by id in one shared address map, so ids must differ
// across all three kinds, not just within one.
int nextExtensionId() {
    static int counter = 0;
    return counter++;
}

const Value &FacetCore::defaultValue() const {
    // Combining no inputs gives the value of a facet without providers. It is computed on first
    // request and kept, so later callers get the same object and identity comparisons succeed.
    if (!_default)
        _default = combine({});
    return *_default;
}

namespace state {

// Identity decides first; distinct objects are equal only if sameScalar says so. Two nulls are
// equal, a null and a non-null are not.
bool same(const Value &a, const Value &b) { return a == b || (a && b && a->sameScalar(*b)); }

bool sameArray(const std::vector<Value> &a, const std::vector<Value> &b) {
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

} // namespace state

namespace {

bool sameProviders(const std::vector<ProviderRef> &a, const std::vector<ProviderRef> &b) {
    return a == b;  // the same provider objects in the same order
}

// The number is a bucket index in flatten: lower comes earlier in the result, and unwrapped
// extensions start at 2. An inner wrapper overrides an outer one, because flatten passes on the
// wrapper's own number and drops the one it was given.
Extension wrap(Extension e, int prec) {
    auto p = std::make_shared<PrecExtension>();
    p->inner = std::move(e);
    p->prec = prec;
    return p;
}

} // namespace

Extension extensionList(std::vector<Extension> items) { return std::make_shared<const ExtensionList>(std::move(items)); }

namespace Prec {
Extension highest(Extension e) { return wrap(std::move(e), 0); }
Extension high(Extension e) { return wrap(std::move(e), 1); }
Extension lowest(Extension e) { return wrap(std::move(e), 4); }
} // namespace Prec

// shared_from_this requires that the compartment is already owned by a shared_ptr. Each call makes
// a new instance, and flatten rejects two different instances of one compartment in the same tree.
Extension Compartment::of(Extension content) const {
    auto inst = std::make_shared<CompartmentInstance>();
    inst->compartment = shared_from_this();
    inst->inner = std::move(content);
    return inst;
}

Extension computeProvider(const FacetRef &facet, std::vector<Dependency> deps,
                          std::function<Value(const EditorState &)> compute) {
    if (facet->isStatic)
        throw StateError(QStringLiteral("Can't compute a static facet"));
    auto p = std::make_shared<FacetProvider>();
    p->facet = facet;
    // resolve takes kind 0 as a fixed value; any other kind gets a slot that runs computeValue.
    p->kind = 1;
    p->computeValue = std::move(compute);
    p->dependencies = std::move(deps);
    return p;
}

namespace state {

std::vector<Extension> flatten(const Extension &root, const CompartmentMap &compartments,
                               CompartmentMap &newCompartments) {
    std::array<std::vector<Extension>, 5> buckets;
    std::unordered_map<const ExtensionBase *, int> seen;
    std::function<void(const Extension &, int)> place = [&](const Extension &ext, int prec) {
        if (!ext)
            return;
        // An extension met again stays where it is unless the new place has higher precedence.
        // First met at 2 and then at 4, it is left alone; first at 2 and then at 0, it is taken
        // out of bucket 2 and placed again, along with its content.
        if (auto known = seen.find(ext.get()); known != seen.end()) {
            if (known->second <= prec)
                return;
            auto &bucket = buckets[size_t(known->second)];
            // Only fields and providers sit in a bucket themselves.
            if (auto at = std::find(bucket.begin(), bucket.end(), ext); at != bucket.end())
                bucket.erase(at);
            // The old entry has to go, or placing this same instance again would hit the duplicate
            // check below.
            if (auto *inst = dynamic_cast<const CompartmentInstance *>(ext.get()))
                newCompartments.erase(inst->compartment.get());
        }
        // Recorded before descending, so an extension that is reached again from its own content
        // stops at the check above.
        seen[ext.get()] = prec;
        if (auto *field = dynamic_cast<const StateFieldCore *>(ext.get())) {
            buckets[size_t(prec)].push_back(ext);
            if (field->provides)
                place(field->provides, prec);
        } else if (dynamic_cast<const FacetProvider *>(ext.get())) {
            buckets[size_t(prec)].push_back(ext);
        } else if (auto *inst = dynamic_cast<const CompartmentInstance *>(ext.get())) {
            const Compartment *c = inst->compartment.get();
            if (newCompartments.count(c))
                throw RangeError(QStringLiteral("Duplicate use of compartment in extensions"));
            // Content given for the compartment replaces what the instance was created with. The
            // content actually used is recorded, so the new map describes this tree and can be
            // passed to a later resolve.
            auto given = compartments.find(c);
            const Extension content = given != compartments.end() ? given->second.second : inst->inner;
            newCompartments[c] = {inst->compartment, content};
            place(content, prec);
        } else if (auto *wrapper = dynamic_cast<const PrecExtension *>(ext.get())) {
            place(wrapper->inner, wrapper->prec);
        } else if (auto *list = dynamic_cast<const ExtensionList *>(ext.get())) {
            for (const Extension &e : list->items)
                place(e, prec);
        } else if (auto *provider = dynamic_cast<const ExtensionProvider *>(ext.get());
                   provider && provider->extension.get() != provider) {
            place(provider->extension, prec);
        } else {
            throw StateError(QStringLiteral("Unrecognized extension value in extension set (%1).").arg(ext->describe()));
        }
    };
    // Within a bucket, order of first placement is kept, and the buckets are joined from 0 to 4.
    // Facet inputs are later combined in this order.
    place(root, 2);
    std::vector<Extension> out;
    for (auto &bucket : buckets)
        out.insert(out.end(), bucket.begin(), bucket.end());
    return out;
}

// Brings one address up to date and returns its status: 0 is not computed yet, 4 is being
// computed, 2 is done and unchanged, 3 is done and changed. Address 6 means slot 3; address 7 is
// static value 3, which cannot change within a configuration and so reports 2.
int ensureAddr(EditorState &state, int address) {
    if (address & 1)
        return 2;
    const size_t idx = size_t(address >> 1);
    const int status = state.status[idx];
    if (status == 4)
        throw StateError(QStringLiteral("Cyclic dependency between fields and/or facets"));
    if (status & 2)
        return status;
    // Set before the slot runs: if the computation comes back to this address, it finds 4 and
    // throws instead of recursing without end.
    state.status[idx] = 4;
    const int changed = state.computeSlot(state, state.config()->dynamicSlots[idx]);
    return state.status[idx] = 2 | changed;
}

bool ensureAll(EditorState &state, const std::vector<int> &addresses) {
    bool changed = false;
    // There is no early exit after the first change, because callers go on to read the values at
    // all these addresses.
    for (int a : addresses)
        if (ensureAddr(state, a) & 1)
            changed = true;
    return changed;
}

// Only reads. A dynamic address must have been brought up to date with ensureAddr first, or the
// slot's earlier content is returned.
Value getAddr(const EditorState &state, int address) {
    if (address & 1)
        return state.config()->staticValues[size_t(address >> 1)];
    return state.values[size_t(address >> 1)];
}

} // namespace state

namespace {

using Addresses = std::unordered_map<int, int>;

DynamicSlot fieldSlot(const FieldRef &field, const Addresses &addrs) {
    const size_t idx = size_t(addrs.at(field->id) >> 1);
    DynamicSlot slot;
    slot.create = [field, idx](EditorState &s) {
        s.values[idx] = field->create(s);
        return 1;
    };
    slot.update = [field, idx](EditorState &s, const Transaction &tr) {
        // The previous value is read from the slot itself, so the state must start an update with
        // the values of the state before it.
        const Value old = s.values[idx];
        Value next = field->update(old, tr);
        if (state::same(old, next))
            return 0;
        s.values[idx] = std::move(next);
        return 1;
    };
    slot.reconfigure = [field, idx](EditorState &s, const EditorState &old) {
        // A field that the old configuration also had keeps its value and reports no change; only
        // a newly added field is created.
        if (old.config()->addressOf(field->id)) {
            s.values[idx] = old.fieldValue(*field, true);
            return 0;
        }
        s.values[idx] = field->create(s);
        return 1;
    };
    return slot;
}

DynamicSlot providerSlot(const ProviderRef &p, const Addresses &addrs) {
    const size_t idx = size_t(addrs.at(p->id) >> 1);
    bool depDoc = false, depSel = false;
    std::vector<int> depAddrs;
    for (const Dependency &d : p->dependencies) {
        if (d.kind == Dependency::Doc) {
            depDoc = true;
        } else if (d.kind == Dependency::Selection) {
            depSel = true;
        } else {
            const int id = d.kind == Dependency::FacetDep ? d.facet->id : d.field->id;
            // Static addresses are left out because they cannot change during an update, and so
            // are dependencies that have no address in this configuration.
            auto a = addrs.find(id);
            if (a != addrs.end() && !(a->second & 1))
                depAddrs.push_back(a->second);
        }
    }
    DynamicSlot slot;
    slot.create = [p, idx](EditorState &s) {
        s.values[idx] = p->computeValue(s);
        return 1;
    };
    slot.update = [p, idx, depDoc, depSel, depAddrs](EditorState &s, const Transaction &tr) {
        // A selection dependency also reacts to document changes. The dependency slots are brought
        // up to date only if neither of the first two tests already calls for a recompute.
        if ((depDoc && tr.docChanged()) || (depSel && (tr.docChanged() || tr.selection()))
            || state::ensureAll(s, depAddrs)) {
            Value next = p->computeValue(s);
            if (state::same(next, s.values[idx]))
                return 0;
            s.values[idx] = std::move(next);
            return 1;
        }
        return 0;
    };
    slot.reconfigure = [p, idx](EditorState &s, const EditorState &old) {
        const std::optional<int> oldAddr = old.config()->addressOf(p->id);
        if (!oldAddr) {
            s.values[idx] = p->computeValue(s);
            return 1;
        }
        const Value oldValue = state::getAddr(old, *oldAddr);
        bool depsSame = true;
        // Only facet and field dependencies are compared, and the first difference ends the loop.
        // A provider without any keeps its old value.
        for (const Dependency &d : p->dependencies) {
            if (d.kind == Dependency::FacetDep)
                depsSame = state::same(s.facetValue(*d.facet), old.facetValue(*d.facet));
            else if (d.kind == Dependency::FieldDep)
                depsSame = state::same(s.fieldValue(*d.field, false), old.fieldValue(*d.field, false));
            if (!depsSame)
                break;
        }
        if (depsSame) {
            s.values[idx] = oldValue;
            return 0;
        }
        Value next = p->computeValue(s);
        // An equal result is dropped in favour of the old object, so that dependents comparing by
        // identity see no change.
        if (state::same(next, oldValue)) {
            s.values[idx] = oldValue;
            return 0;
        }
        s.values[idx] = std::move(next);
        return 1;
    };
    return slot;
}

DynamicSlot facetSlot(const Addresses &addrs, const FacetRef &facet, const std::vector<ProviderRef> &providers) {
    const size_t idx = size_t(addrs.at(facet->id) >> 1);
    std::vector<int> all, dynamic;
    for (const ProviderRef &p : providers) {
        // Inputs keep the order of the providers. Static ones are read like the others but need no
        // check on update.
        all.push_back(addrs.at(p->id));
        if (!(all.back() & 1))
            dynamic.push_back(all.back());
    }
    auto gather = [facet, all](const EditorState &s) {
        std::vector<Value> inputs;
        inputs.reserve(all.size());
        for (int a : all)
            inputs.push_back(state::getAddr(s, a));
        return facet->combine(inputs);
    };
    DynamicSlot slot;
    slot.create = [idx, all, gather](EditorState &s) {
        for (int a : all)
            state::ensureAddr(s, a);
        s.values[idx] = gather(s);
        return 1;
    };
    slot.update = [idx, dynamic, gather, facet](EditorState &s, const Transaction &) {
        // Besides testing for changes, this call computes the inputs that gather then reads, so it
        // must come first.
        if (!state::ensureAll(s, dynamic))
            return 0;
        Value next = gather(s);
        if (facet->compare(next, s.values[idx]))
            return 0;
        s.values[idx] = std::move(next);
        return 1;
    };
    slot.reconfigure = [idx, all, gather, facet, providers](EditorState &s, const EditorState &old) {
        // Runs before the provider lists are compared, since gather needs every input ready even
        // when the lists differ. The old value is reused only if the facet had the same providers
        // in the same order and none of their slots changed; the comparison of lists also covers
        // static inputs, which always report unchanged.
        const bool changed = state::ensureAll(s, all);
        const auto &oldFacets = old.config()->facets;
        auto oldProviders = oldFacets.find(facet->id);
        if (oldProviders != oldFacets.end() && !changed && sameProviders(providers, oldProviders->second)) {
            s.values[idx] = old.facetValue(*facet);
            return 0;
        }
        Value next = gather(s);
        const Value oldValue = old.facetValue(*facet);
        if (facet->compare(next, oldValue)) {
            s.values[idx] = oldValue;
            return 0;
        }
        s.values[idx] = std::move(next);
        return 1;
    };
    return slot;
}

} // namespace

std::optional<int> Configuration::addressOf(int id) const {
    auto a = address.find(id);
    if (a == address.end())
        return std::nullopt;
    return a->second;
}

// Meant for a facet with a static address or none: the low bit is dropped and the rest used as an
// index into staticValues.
Value Configuration::staticFacet(const FacetCore &facet) const {
    const std::optional<int> a = addressOf(facet.id);
    if (!a)
        return facet.defaultValue();
    return staticValues[size_t(*a >> 1)];
}

ConfigRef Configuration::resolve(Extension base, const CompartmentMap &compartments, const EditorState *oldState) {
    auto config = std::make_shared<Configuration>();
    config->base = base;
    // Also fills the new configuration's compartment map as a side effect.
    const std::vector<Extension> flat = state::flatten(base, compartments, config->compartments);
    std::vector<FieldRef> fields;
    for (const Extension &e : flat) {
        if (auto field = std::dynamic_pointer_cast<const StateFieldCore>(e))
            fields.push_back(field);
        else if (auto p = std::dynamic_pointer_cast<const FacetProvider>(e))
            config->facets[p->facet->id].push_back(p);
    }
    const Configuration *oldConfig = oldState ? oldState->config().get() : nullptr;
    std::vector<std::function<DynamicSlot(const Addresses &)>> makers;
    auto addMaker = [&](int id, std::function<DynamicSlot(const Addresses &)> maker) {
        // The address is taken from the count before the push, so it matches the position of the
        // slot built later: the third maker gets address 4, which is slot 2.
        config->address[id] = int(makers.size()) << 1;
        makers.push_back(std::move(maker));
    };
    for (const FieldRef &field : fields)
        addMaker(field->id, [field](const Addresses &a) { return fieldSlot(field, a); });
    for (const auto &[id, providers] : config->facets) {
        const FacetRef facet = providers[0]->facet;
        const std::vector<ProviderRef> *oldProviders = nullptr;
        if (oldConfig) {
            auto o = oldConfig->facets.find(id);
            if (o != oldConfig->facets.end())
                oldProviders = &o->second;
        }
        const bool allStatic = std::all_of(providers.begin(), providers.end(), [](const ProviderRef &p) { return p->kind == 0; });
        if (allStatic) {
            // The low bit marks the address as static: the first static value gets 1, the second
            // 3. The facet is combined once here and needs no slot, and its providers get no
            // addresses of their own.
            config->address[facet->id] = (int(config->staticValues.size()) << 1) | 1;
            if (oldState && oldProviders && sameProviders(*oldProviders, providers)) {
                config->staticValues.push_back(oldState->facetValue(*facet));
            } else {
                std::vector<Value> inputs;
                for (const ProviderRef &p : providers)
                    inputs.push_back(p->value);
                Value value = facet->combine(inputs);
                if (oldState) {
                    const Value oldValue = oldState->facetValue(*facet);
                    // Keeping the old object when the facet calls the values equal lets dependents
                    // that compare by identity skip their work on reconfiguration.
                    if (facet->compare(value, oldValue))
                        value = oldValue;
                }
                config->staticValues.push_back(value);
            }
        } else {
            for (const ProviderRef &p : providers) {
                // With at least one computed provider the facet itself needs a slot, so each fixed
                // input gets its own static address and facetSlot can read all inputs the same
                // way.
                if (p->kind == 0) {
                    config->address[p->id] = (int(config->staticValues.size()) << 1) | 1;
                    config->staticValues.push_back(p->value);
                } else {
                    addMaker(p->id, [p](const Addresses &a) { return providerSlot(p, a); });
                }
            }
            addMaker(facet->id, [facet, providers](const Addresses &a) { return facetSlot(a, facet, providers); });
        }
    }
    // Runs only once the address map is complete, because a provider may depend on a field or
    // facet registered after it. Keeping the order of the makers is what makes the addresses
    // valid.
    for (auto &maker : makers)
        config->dynamicSlots.push_back(maker(config->address));
    config->statusTemplate.assign(config->dynamicSlots.size(), 0);
    return config;
}

} // namespace stelvane::notes
