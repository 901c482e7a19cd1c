#pragma once

#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>
#include <typeinfo>

namespace stelvane::notes::code::lr {

class Stack;
class InputStream;

// The context value a grammar's tracker keeps on each parse stack: none, a
// truth value, an integer, or an immutable object. Objects compare with their
// own operator== when they have one, else by identity (a shared_ptr compares
// by identity, so records held through one are equal only to themselves).
class ContextValue {
public:
    ContextValue() = default; // none

    static ContextValue boolean(bool value) { return ContextValue(Kind::Bool, value ? 1 : 0); }
    static ContextValue integer(qint64 value) { return ContextValue(Kind::Int, value); }
    template <class T>
    static ContextValue of(T value)
    {
        ContextValue v(Kind::Object, 0);
        v._object = std::make_shared<const Held<T>>(std::move(value));
        return v;
    }

    bool isNone() const { return _kind == Kind::None; }
    bool isBool() const { return _kind == Kind::Bool; }
    bool isInt() const { return _kind == Kind::Int; }
    bool toBool() const { return _kind != Kind::None && _scalar != 0; }
    qint64 toInt() const { return _scalar; }
    // The held object, or nullptr when none or of another type.
    template <class T>
    const T *as() const
    {
        if (_kind != Kind::Object || _object->type() != typeid(T))
            return nullptr;
        return &static_cast<const Held<T> *>(_object.get())->value;
    }

    friend bool operator==(const ContextValue &a, const ContextValue &b)
    {
        if (a._kind != b._kind)
            return false;
        if (a._kind != Kind::Object)
            return a._scalar == b._scalar;
        return a._object == b._object || a._object->equals(*b._object);
    }

private:
    enum class Kind : quint8 { None, Bool, Int, Object };
    ContextValue(Kind kind, qint64 scalar) : _kind(kind), _scalar(scalar) {}

    struct HeldBase {
        virtual ~HeldBase() = default;
        virtual const std::type_info &type() const = 0;
        virtual bool equals(const HeldBase &other) const = 0;
    };
    template <class T>
    struct Held final : HeldBase {
        explicit Held(T v) : value(std::move(v)) {}
        T value;
        const std::type_info &type() const override { return typeid(T); }
        bool equals(const HeldBase &other) const override
        {
            if constexpr (std::equality_comparable<T>) {
                if (other.type() != typeid(T))
                    return false;
                return value == static_cast<const Held<T> &>(other).value;
            } else {
                return this == &other;
            }
        }
    };

    Kind _kind = Kind::None;
    qint64 _scalar = 0;
    std::shared_ptr<const HeldBase> _object;
};

// (context, term, stack, input) -> new context. On a shift the input stands at
// the token's start and the stack's pos at its end; on a reduce the input
// stands at the start of the reduced node.
using ContextFn = std::function<ContextValue(const ContextValue &context, int term, Stack &stack, InputStream &input)>;
using ContextHashFn = std::function<int(const ContextValue &context)>;

// A grammar's context tracker, fields in order.
struct ContextTracker {
    ContextValue start = {}; // the context of a parse's first stack
    ContextFn shift = {};    // required
    ContextFn reduce = {};   // empty: reductions keep the context
    ContextHashFn hash = {}; // empty: hash 0
    bool strict = true;      // false: every context hashes to 0
};

} // namespace stelvane::notes::code::lr
