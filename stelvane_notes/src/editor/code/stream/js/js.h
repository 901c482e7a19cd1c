#pragma once

// The mode script interpreter: values, objects, conversions and the module
// entry. Legacy highlighting modes are small JavaScript modules stored as
// syntax trees; the host loads one, takes its mode object from the exports
// and calls the mode's functions with a step budget:
//
//     js::setModuleLoader(loadByName);           // for imports between modes
//     js::fuel = js::kModuleFuel;
//     js::Exports ex = js::runModule(js::decodeModule(stored));
//     js::fuel = js::kCallFuel;                  // before every call into the mode
//     js::Value style = callable->call(member, {stream, state});
//
// Three kinds of failure leave a call: `JsThrow` (a script exception, which a
// script's try can catch), `JsFault` (an internal error, which it cannot) and
// `JsRefusal` (the compiler refused the tree; a `JsFault` too). A runaway
// mode ends with a RangeError: too many loop iterations or a regular
// expression that backtracks too long ("A mode ran too long on one token"),
// calls nested too deep, an array past 2^24 elements ("Invalid array
// length"). The host's stream object derives from JsObject (Class::Host) and
// answers its own names in get/set; builtins.h has the pattern operations it
// needs (stringMatch, matchFrom). Everything here runs on one thread (the UI
// thread) and nothing is locked.

#include "stelvane_base/user_error.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::notes::code::js {

// ---- Reference counting -------------------------------------------------
// Objects and environments are shared by count. Frees nest only a little
// and then queue, so a long chain of objects is freed without deep
// recursion. Cycles are left to collectCycles() (GcNode below).
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;
    virtual ~RefCounted() = default;

    void retain() const noexcept { ++_refs; }
    void release() const noexcept;
    qint32 refCount() const noexcept { return _refs; }

private:
    mutable qint32 _refs = 0;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T *p) : _p(p) { if (_p) _p->retain(); }
    Ref(const Ref &o) : _p(o._p) { if (_p) _p->retain(); }
    Ref(Ref &&o) noexcept : _p(o._p) { o._p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Ref(const Ref<U> &o) : _p(o.get()) { if (_p) _p->retain(); }
    ~Ref() { if (_p) _p->release(); }
    Ref &operator=(Ref o) noexcept { std::swap(_p, o._p); return *this; }

    T *get() const { return _p; }
    T *operator->() const { return _p; }
    T &operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    bool operator==(const Ref &o) const { return _p == o._p; }

private:
    T *_p = nullptr;
};

template <class T, class... A>
Ref<T> make(A &&...a) { return Ref<T>(new T(std::forward<A>(a)...)); }

// What can hold other objects and so take part in a cycle: objects and
// environments. collectCycles() frees the cycles nothing outside holds. A
// subclass with references of its own names them in eachChild; references it
// does not name (a Native's captures, a host object's fields) count as held
// from outside, which is safe: those objects are just never collected.
class GcNode;
using ChildVisit = void (*)(GcNode *child, void *ctx);

class GcNode : public RefCounted {
public:
    GcNode();
    ~GcNode() override;
    // f(child, ctx) for each counted reference this node holds to another node.
    virtual void eachChild(ChildVisit f, void *ctx) const = 0;
    // Lets go of those references (the node is garbage).
    virtual void dropChildren() = 0;

private:
    friend void collectCycles();
    GcNode *_prev = nullptr;
    GcNode *_next = nullptr;
    qint32 _gcRefs = 0;
    bool _reachable = false;
};

// Frees the groups of objects and environments that hold only each other.
// Safe at any point where no object is half-changed: whatever a caller holds
// counts as held from outside. Also run by calls once many nodes were made.
void collectCycles();
// collectCycles() once the nodes alive have doubled since its last run.
void collectCyclesWhenDue();
qint64 liveNodes();

class JsObject;
class JsArray;
class JsCallable;
class JsRegExp;

// ---- Values -------------------------------------------------------------
// A text held by count, so a value stays two words.
struct TextBox final : RefCounted {
    explicit TextBox(QString t) : s(std::move(t)) {}
    const QString s;
};

// undefined, null, a boolean, a number (64-bit integer or double), a text
// (UTF-16) or an object.
class Value {
public:
    enum class Kind : quint8 { Undefined, Null, Bool, Int, Double, Text, Object };

    Value() { _u.i = 0; }
    Value(std::nullptr_t) : _kind(Kind::Null) { _u.i = 0; }
    Value(bool b) : _kind(Kind::Bool) { _u.i = 0; _u.b = b; }
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I i) : _kind(Kind::Int) { _u.i = qint64(i); }
    Value(double d) : _kind(Kind::Double) { _u.d = d; }
    Value(const QString &s);
    Value(QString &&s);
    Value(const char *) = delete;
    template <class T, class = std::enable_if_t<std::is_convertible_v<T *, JsObject *>>>
    Value(const Ref<T> &o) : _kind(o ? Kind::Object : Kind::Null) { _u.p = holder(o.get()); if (_u.p) _u.p->retain(); }
    Value(const Value &o) : _kind(o._kind), _u(o._u) { if (counted()) _u.p->retain(); }
    Value(Value &&o) noexcept : _kind(o._kind), _u(o._u) { o._kind = Kind::Undefined; }
    Value &operator=(const Value &o) { Value t(o); swap(t); return *this; }
    Value &operator=(Value &&o) noexcept { Value t(std::move(o)); swap(t); return *this; }
    ~Value() { if (counted()) _u.p->release(); }
    void swap(Value &o) noexcept { std::swap(_kind, o._kind); std::swap(_u, o._u); }

    Kind kind() const { return _kind; }
    bool isUndefined() const { return _kind == Kind::Undefined; }
    bool isNull() const { return _kind == Kind::Null; }
    bool isNullish() const { return _kind <= Kind::Null; }
    bool isBool() const { return _kind == Kind::Bool; }
    bool isInt() const { return _kind == Kind::Int; }
    bool isDouble() const { return _kind == Kind::Double; }
    bool isNumber() const { return _kind == Kind::Int || _kind == Kind::Double; }
    bool isText() const { return _kind == Kind::Text; }
    bool isObject() const { return _kind == Kind::Object; }

    bool boolean() const { return _u.b; }
    qint64 integer() const { return _u.i; }
    double dbl() const { return _u.d; }
    // Either number form as a double.
    double number() const { return _kind == Kind::Int ? double(_u.i) : _u.d; }
    const QString &text() const { return static_cast<const TextBox *>(_u.p)->s; }
    JsObject *object() const;
    Ref<JsObject> objectRef() const;

    JsArray *asArray() const;
    JsCallable *asCallable() const;
    JsRegExp *asRegExp() const;

private:
    static const RefCounted *holder(const JsObject *o);
    bool counted() const { return _kind >= Kind::Text; }
    Kind _kind = Kind::Undefined;
    union {
        bool b;
        qint64 i;
        double d;
        const RefCounted *p;
    } _u;
};

using Args = std::vector<Value>;

// ---- Failures -----------------------------------------------------------
// A script exception: the thrown value.
class JsThrow : public std::exception {
public:
    explicit JsThrow(Value v);
    Value value;
    // "JsThrow: " and the message of an error object, else the value's text.
    QString toString() const;
    // toString() as UTF-8, written when first asked for.
    const char *what() const noexcept override;

private:
    mutable QByteArray _utf8;
};

// An internal error: no script try sees it; it ends the host's call.
class JsFault : public UserError {
public:
    using UserError::UserError;
};

// The compiler would not read a tree: "JavaScript this does not read: ...".
class JsRefusal : public JsFault {
public:
    explicit JsRefusal(const QString &what);
};

// A new JsThrow of an error object {name, message}; returned, not thrown.
JsThrow _error(const QString &name, const QString &message);
[[noreturn]] void _typeError(const QString &message);
[[noreturn]] void _rangeError(const QString &message);

// ---- Objects ------------------------------------------------------------
// Own properties: texts to values in insertion order.
class PropMap {
public:
    using Entry = std::pair<QString, Value>;
    const Value *find(const QString &key) const;
    Value *find(const QString &key) { return const_cast<Value *>(std::as_const(*this).find(key)); }
    bool contains(const QString &key) const { return find(key) != nullptr; }
    void set(const QString &key, Value v);
    void remove(const QString &key);
    const std::vector<Entry> &entries() const { return _entries; }
    qsizetype size() const { return qsizetype(_entries.size()); }
    void clear() {
        _entries.clear();
        _index.clear();
    }

private:
    void reindex();
    std::vector<Entry> _entries;
    QHash<QString, int> _index; // kept once the map outgrows a linear search
};

class JsObject : public GcNode {
public:
    enum class Class : quint8 { Plain, Array, Closure, Native, RegExp, Host };

    JsObject() = default;
    const Class cls = Class::Plain;
    Ref<JsObject> proto;
    PropMap properties;
    bool enumerable = true;

    virtual Value get(const QString &key);
    virtual void set(const QString &key, const Value &v);
    virtual bool has(const QString &key);
    virtual bool hasOwn(const QString &key);
    virtual void del(const QString &key);
    virtual QStringList ownKeys();

    void eachChild(ChildVisit f, void *ctx) const override;
    void dropChildren() override;

protected:
    explicit JsObject(Class c) : cls(c) {}
};

// A dense list; holes are undefined. Lengths are capped (kMaxArrayLength).
class JsArray : public JsObject {
public:
    JsArray() : JsObject(Class::Array) {}
    explicit JsArray(Args e) : JsObject(Class::Array), elements(std::move(e)) {}
    Args elements;

    Value get(const QString &key) override;
    void set(const QString &key, const Value &v) override;
    bool has(const QString &key) override;
    bool hasOwn(const QString &key) override;
    void del(const QString &key) override;
    QStringList ownKeys() override;
    void eachChild(ChildVisit f, void *ctx) const override;
    void dropChildren() override;

    // Element store at i, growing the list (RangeError past the cap).
    void store(qint64 i, const Value &v);
    void setLength(qint64 n);
};

constexpr qint64 kMaxArrayLength = qint64(1) << 24;
// RangeError "Invalid array length" unless n fits the cap.
void checkArrayLength(qint64 n);

class JsCallable : public JsObject {
public:
    virtual Value call(const Value &self, const Args &args) = 0;
    Value get(const QString &key) override;
    bool has(const QString &key) override;

protected:
    using JsObject::JsObject;
};

// A host function.
class Native : public JsCallable {
public:
    using Fn = std::function<Value(const Value &self, const Args &args)>;
    using Test = std::function<bool(const Value &)>;
    explicit Native(Fn f, Test t = {}) : JsCallable(Class::Native), fn(std::move(f)), instanceTest(std::move(t)) {}
    Fn fn;
    Test instanceTest;
    // A class declared without a constructor: `new` makes an instance of its
    // prototype.
    bool isClass = false;
    Value call(const Value &self, const Args &args) override { return fn(self, args); }
};

struct Code;
struct Env;

// A function compiled from script; its call is in the compiler.
class Closure : public JsCallable {
public:
    Closure(std::shared_ptr<const Code> c, Ref<Env> e);
    ~Closure() override;
    std::shared_ptr<const Code> code;
    Ref<Env> env;
    Value call(const Value &self, const Args &args) override;
    void eachChild(ChildVisit f, void *ctx) const override;
    void dropChildren() override;
};

// The regular-expression engine's compiled pattern and one match.
namespace regex {
class Pattern;
struct Match;
}

class JsRegExp : public JsObject {
public:
    JsRegExp(QString source, QString flags);
    ~JsRegExp() override;
    const QString source;
    const QString flags;
    bool global = false, ignoreCase = false, multiline = false, sticky = false, unicode = false, dotAll = false;
    qint64 lastIndex = 0;

    // The compiled pattern (compiled on first use; SyntaxError on a bad one).
    const regex::Pattern &re();
    Value exec(const QString &s);
    bool test(const QString &s);
    static Ref<JsArray> matchArray(const regex::Match &m, const QString &s);

    Value get(const QString &key) override;
    void set(const QString &key, const Value &v) override;

private:
    std::shared_ptr<const regex::Pattern> _re;
};

inline const RefCounted *Value::holder(const JsObject *o) { return o; }
inline JsObject *Value::object() const {
    return _kind == Kind::Object ? static_cast<JsObject *>(const_cast<RefCounted *>(_u.p)) : nullptr;
}
inline Ref<JsObject> Value::objectRef() const { return Ref<JsObject>(object()); }
inline JsArray *Value::asArray() const {
    JsObject *o = object();
    return o && o->cls == JsObject::Class::Array ? static_cast<JsArray *>(o) : nullptr;
}
inline JsCallable *Value::asCallable() const {
    JsObject *o = object();
    return o && (o->cls == JsObject::Class::Closure || o->cls == JsObject::Class::Native) ? static_cast<JsCallable *>(o)
                                                                                         : nullptr;
}
inline JsRegExp *Value::asRegExp() const {
    JsObject *o = object();
    return o && o->cls == JsObject::Class::RegExp ? static_cast<JsRegExp *>(o) : nullptr;
}

// ---- Operations on any value ---------------------------------------------
Value getNamed(const Value &v, const QString &key);
Value getComputed(const Value &v, const Value &key);
void setNamed(const Value &v, const QString &key, const Value &x);
void setComputed(const Value &v, const Value &key, const Value &x);
Value toNum(const Value &v);
double toDouble(const Value &v); // toNum as a double
QString toStr(const Value &v);
// The elements joined, null and undefined as empty texts; an array met again
// inside itself is written as the empty text.
QString joinElements(const JsArray &a, const QString &sep);
QString _numToStr(const Value &n);
QString _numToStr(double d);
bool truthy(const Value &v);
qint32 _int32(const Value &v);
qint64 _intArg(const Args &args, size_t i, qint64 dflt);
const Value &_arg(const Args &args, size_t i);
bool looseEquals(const Value &a, const Value &b);
bool strictEquals(const Value &a, const Value &b);
std::optional<int> _compare(const Value &a, const Value &b);
Value _add(const Value &a, const Value &b);
bool _instanceOf(const Value &v, const Value &c);
QStringList forInKeys(const Value &v);
std::optional<qint64> _indexOf(const QString &key);
QString typeOf(const Value &v);

// Whether c is one of the grammar's white space units (ToNumber and trim).
bool isJsSpace(char16_t c);
QString jsTrim(QStringView s, bool start = true, bool end = true);

// Member tables: member name to a shared Native.
using NativeTable = QHash<QString, Ref<Native>>;
using HostRoutine = std::function<Value(const Value &self, const Args &args)>;
NativeTable _natives(const std::vector<std::pair<QString, HostRoutine>> &routines);
const NativeTable &_objectProto();
const NativeTable &_numberProto();
const NativeTable &_stringProto();
const NativeTable &_arrayProto();
const NativeTable &_functionProto();
const NativeTable &_regExpProto();
Native *tableEntry(const NativeTable &t, const QString &key);

// The sixteen global names, shared by every module.
PropMap &globals();

// ---- Step budget and calls ---------------------------------------------------
// Loop iterations spend `fuel`; the host refills it. Calls nest at most
// kMaxCallDepth deep (RangeError beyond).
extern qint64 fuel;
// A time on a steady clock (ns) past which a step ends the call with a
// RangeError ("A mode ran too long on one line"); 0 for none. Read every
// kStepsPerClockRead steps.
extern qint64 stepDeadline;
constexpr qint64 kStepsPerClockRead = 1024;
[[noreturn]] void _overTime();
bool _pastDeadline();
constexpr qint64 kModuleFuel = 1073741823;
constexpr qint64 kCallFuel = 2000000;
constexpr int kMaxCallDepth = 1000;
[[noreturn]] void _spent();

// Counts one level of script call for as long as it lives.
class CallDepth {
public:
    CallDepth();
    ~CallDepth() { --depth; }
    CallDepth(const CallDepth &) = delete;
    CallDepth &operator=(const CallDepth &) = delete;
    static inline int depth = 0;
};

// The whole-program JavaScript check the host installs for `Function(...)`.
extern std::function<bool(const QString &)> syntaxCheck;

// ---- Modules ------------------------------------------------------------------
// A module's exports, in the order they were first declared.
using Exports = std::vector<std::pair<QString, Value>>;
const Value *findExport(const Exports &ex, const QString &name);

// Gives the exports of a module by name, for imports (the host's loader,
// which caches by name and throws for a name it does not have).
using ModuleLoader = std::function<Exports(const QString &name)>;
void setModuleLoader(ModuleLoader loader);
Exports loadModule(const QString &name);

// Compiles and runs one module (a decoded ESTree Program) and gives its
// exports. Throws JsRefusal before anything runs when the tree holds what
// the interpreter does not read, JsThrow when the top level throws or an
// import is missing, JsFault for internal errors.
Exports runModule(const nlohmann::ordered_json &program);

// A stored module: base64 of gzip of the tree as UTF-8 JSON. Throws JsFault
// when any layer does not decode or the JSON is not an object.
nlohmann::ordered_json decodeModule(QByteArrayView base64);

} // namespace stelvane::notes::code::js
