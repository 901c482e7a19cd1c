/*
 * Turns a JSON syntax tree of a JavaScript module into nested C++ closures and runs them. Compiler
 * first gives names numbered slots, then builds an Expr, Stmt or Writer per node; at run time
 * these take an Env, whose vars hold the slots and whose parent is the enclosing function's Env.
 * Statements report completion through a Signal pointer: null means carry on, while break,
 * continue and return travel outward until a loop, switch, label or call consumes them. Script
 * exceptions travel as C++ exceptions instead. decodeModule unpacks a stored tree, runModule
 * compiles and executes it, and Closure::call runs a compiled function.
 */
#include "stelvane_notes/src/editor/code/stream/js/compile.h"

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stelvane::notes::code::js {

// One shared do-nothing statement. It is a function-local static, so the returned reference stays
// valid for the rest of the program.
const Stmt &_nothing() {
    static const Stmt s = [](Env &) -> const Signal * { return nullptr; };
    return s;
}

namespace {

using Json = stelvane::Json;

// Unlabelled break, continue and return share these three objects, so producing one allocates
// nothing. The address of kBreak matters too: switchOf compares against it to recognise a break
// meant for itself. A return carries no value here; that sits in Env::returned.
const Signal kBreak{Signal::Kind::Break, false, {}};
const Signal kContinue{Signal::Kind::Continue, false, {}};
const Signal kReturn{Signal::Kind::Return, false, {}};

// ---- Reading the tree -----------------------------------------------------------

const Json &nullJson() {
    // Static because field() hands out references to it; a temporary would dangle.
    static const Json n;
    return n;
}

// A missing key and an explicit null look the same to callers: both give a null node. Optional
// parts such as an else branch or an initializer can therefore be tested with is_object() alone,
// and only a parent that is not an object counts as a malformed tree.
const Json &field(const Json &n, const char *key) {
    if (!n.is_object()) throw JsFault(QStringLiteral("A mode's syntax tree has a node that is not an object."));
    auto it = n.find(key);
    return it == n.end() ? nullJson() : *it;
}

// UTF-8 to text keeping a leading U+FEFF, which QString::fromUtf8 drops.
QString treeText(const std::string &s) {
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(s.data(), qsizetype(s.size())));
}

QString textOf(const Json &j) {
    if (!j.is_string()) throw JsFault(QStringLiteral("A mode's syntax tree has a field of the wrong kind."));
    return treeText(j.get_ref<const std::string &>());
}

QString typeOf(const Json &n) { return textOf(field(n, "type")); }

// A missing key or a value that is not a boolean counts as false, so a tree may leave out flags
// that are off.
bool flag(const Json &n, const char *key) {
    const Json &f = field(n, key);
    return f.is_boolean() && f.get<bool>();
}

// Stricter than field(): a missing list is a fault, so callers can iterate over the result without
// checking it.
const Json &list(const Json &n, const char *key) {
    const Json &l = field(n, key);
    if (!l.is_array()) throw JsFault(QStringLiteral("A mode's syntax tree has a field of the wrong kind."));
    return l;
}

Value literalValue(const Json &v) {
    if (v.is_string()) return Value(treeText(v.get_ref<const std::string &>()));
    if (v.is_boolean()) return Value(v.get<bool>());
    // The unsigned test comes before the integer one because is_number_integer() is also true for
    // unsigned numbers. Up to 9223372036854775807 the literal stays an integer;
    // 9223372036854775808 no longer fits in qint64 and becomes a double.
    if (v.is_number_unsigned()) {
        const auto u = v.get<quint64>();
        if (u <= quint64(std::numeric_limits<qint64>::max())) return Value(qint64(u));
        return Value(double(u));
    }
    if (v.is_number_integer()) return Value(v.get<qint64>());
    if (v.is_number_float()) return Value(v.get<double>());
    if (v.is_null()) return Value(nullptr);
    throw JsFault(QStringLiteral("A mode's syntax tree has a literal of the wrong kind."));
}

// JsRefusal is for trees that are well formed but use a feature this compiler does not handle;
// JsFault is for trees whose shape is wrong. Refusing while compiling means that none of the
// module's own code has run yet.
[[noreturn]] void unsupported(const QString &what) { throw JsRefusal(what); }

// sequence() and statement() return an empty Stmt when there is nothing to do. Callers that invoke
// a body without testing it wrap it here first.
Stmt nonEmpty(Stmt s) { return s ? std::move(s) : _nothing(); }

// Called once per iteration by each kind of loop, so a loop with an empty body uses up fuel as
// well.
void stepCheck() {
    if (--fuel < 0) _spent();
    // The mask reads the clock once in kStepsPerClockRead steps. That works for a power of two
    // only: with 8, the mask is 7 and the test passes at fuel 16, 8 and 0.
    if ((fuel & (kStepsPerClockRead - 1)) == 0 && _pastDeadline()) _overTime();
}

// The loop rule: true to go on; false to leave with *out as the completion.
bool loopGoesOn(const Signal *s, const QStringList &labels, const Signal **out) {
    *out = nullptr;
    // Null means the body ran to its end, which is the common case and so is tested first.
    if (!s) return true;
    // labels holds the labels written directly before this loop. Inside "a: for (...)", "continue
    // a" matches and goes on, while "continue b" falls through to the end and is passed outward
    // for the loop labelled b.
    if (s->kind == Signal::Kind::Continue && (!s->labelled || labels.contains(s->label))) return true;
    // A break meant for this loop leaves *out null, so the loop itself completes normally and the
    // statement after it runs.
    if (s->kind == Signal::Kind::Break && (!s->labelled || labels.contains(s->label))) return false;
    *out = s;
    // What is left is a return, or a break or continue whose label belongs further out. The loop
    // must stop and hand the signal on unchanged.
    return false;
}

// Climbs one Env per enclosing function. depth comes from resolve(), which counted the same
// nesting at compile time, so the chain is long enough and needs no null check.
Env *up(Env &e, int depth) {
    Env *p = &e;
    for (int i = 0; i < depth; ++i) p = p->parent.get();
    return p;
}

// ---- Operators ------------------------------------------------------------------

Value opSub(const Value &a, const Value &b) {
    const Value x = a.isNumber() ? a : toNum(a), y = b.isNumber() ? b : toNum(b);
    // Integers are subtracted as unsigned because signed overflow is undefined in C++; unsigned
    // arithmetic wraps. opMul, stepped() and unary minus use the same device.
    if (x.isInt() && y.isInt()) return Value(qint64(quint64(x.integer()) - quint64(y.integer())));
    return Value(x.number() - y.number());
}

Value opMul(const Value &a, const Value &b) {
    const Value x = toNum(a), y = toNum(b);
    if (x.isInt() && y.isInt()) return Value(qint64(quint64(x.integer()) * quint64(y.integer())));
    return Value(x.number() * y.number());
}

// Division goes through doubles even for two integers, so 7 / 2 is 3.5 and a zero divisor gives an
// infinity or NaN instead of an integer division trap.
Value opDiv(const Value &a, const Value &b) { return Value(toDouble(a) / toDouble(b)); }

Value opMod(const Value &a, const Value &b) {
    const Value x = toNum(a), y = toNum(b);
    // The zero test has to come before the integer branch, since an integer % 0 is undefined in
    // C++.
    if (y.number() == 0 || std::isnan(x.number()) || std::isnan(y.number()))
        return Value(std::numeric_limits<double>::quiet_NaN());
    // The smallest qint64 % -1 overflows in C++, and any integer modulo -1 is 0, so that divisor
    // is answered directly. Otherwise C++ and JavaScript agree that the result takes the sign of
    // the dividend: -7 % 3 is -1.
    if (x.isInt() && y.isInt()) return Value(y.integer() == -1 ? qint64(0) : x.integer() % y.integer());
    return Value(std::fmod(x.number(), y.number()));
}

Value opAnd(const Value &a, const Value &b) { return Value(qint64(_int32(a) & _int32(b))); }
Value opXor(const Value &a, const Value &b) { return Value(qint64(_int32(a) ^ _int32(b))); }
Value opOr(const Value &a, const Value &b) { return Value(qint64(_int32(a) | _int32(b))); }
Value opShl(const Value &a, const Value &b) {
    // The shift is done unsigned, then read back as signed 32 bits: 1 << 31 gives -2147483648. The
    // count is masked to five bits as the language requires, so 1 << 33 shifts by 1 and gives 2.
    return Value(qint64(qint32(quint32(_int32(a)) << (quint32(_int32(b)) & 31))));
}
Value opShr(const Value &a, const Value &b) { return Value(qint64(_int32(a) >> (quint32(_int32(b)) & 31))); }
Value opUShr(const Value &a, const Value &b) {
    // Going through quint32 makes the shift fill with zeros, and the wider qint64 keeps the result
    // positive: -1 >>> 0 is 4294967295.
    return Value(qint64(quint32(_int32(a)) >> (quint32(_int32(b)) & 31)));
}
Value opInstanceOf(const Value &a, const Value &b) { return Value(_instanceOf(a, b)); }
Value opIn(const Value &a, const Value &b) {
    // The left operand is turned into a property name. A right operand that is not an object has
    // no properties to search and raises a script TypeError.
    if (JsObject *o = b.object()) return Value(o->has(toStr(a)));
    _typeError(QStringLiteral("Cannot use 'in' operator to search for '%1' in %2").arg(toStr(a), toStr(b)));
}

// Looked up while compiling, so running an operator is a plain function call and an unknown one is
// refused before the module starts. The comparison and equality operators are missing from the
// table because binary() handles them itself.
Operator operatorFor(const QString &op) {
    static const QHash<QString, Operator> table = {
        {QStringLiteral("+"), &_add},        {QStringLiteral("-"), &opSub},    {QStringLiteral("*"), &opMul},
        {QStringLiteral("/"), &opDiv},       {QStringLiteral("%"), &opMod},    {QStringLiteral("&"), &opAnd},
        {QStringLiteral("^"), &opXor},       {QStringLiteral("|"), &opOr},     {QStringLiteral("<<"), &opShl},
        {QStringLiteral(">>"), &opShr},      {QStringLiteral(">>>"), &opUShr}, {QStringLiteral("instanceof"), &opInstanceOf},
        {QStringLiteral("in"), &opIn},
    };
    Operator f = table.value(op);
    if (!f) unsupported(QStringLiteral("the operator ") + op);
    return f;
}

// The step behind ++ and --. old must already be a number, which update() ensures with toNum().
Value stepped(const Value &old, int step) {
    if (old.isInt()) return Value(qint64(quint64(old.integer()) + quint64(qint64(step))));
    return Value(old.number() + step);
}

// ---- Calls -------------------------------------------------------------------------

const Args &emptyArgs() {
    // Shared by calls without arguments, which saves building a list per call.
    static const Args a;
    return a;
}

// Arguments are evaluated from left to right, since their side effects must happen in source
// order.
Args evaluate(const std::vector<Expr> &args, Env &env) {
    switch (args.size()) {
    case 0:
        return {};
    case 1:
        return Args{args[0](env)};
    case 2: {
        Value a = args[0](env);
        return Args{std::move(a), args[1](env)};
    }
    default: {
        Args out;
        out.reserve(args.size());
        for (const Expr &e : args) out.push_back(e(env));
        return out;
    }
    }
}

// ---- Compile-time scopes ----------------------------------------------------------

struct Block {
    // The next block outward within the same function. The chain ends with null at the function's
    // top block, and resolve() then moves on to the enclosing Scope.
    Block *parent = nullptr;
    QHash<QString, int> names;
};

// The names of one function, or of the module, while it is being compiled. Blocks exist only at
// compile time: they decide which name means which slot, but all slots of a function live side by
// side in its single Env. Slot numbers are not reused, so two sibling blocks that both declare x
// get two different slots.
struct Scope {
    Scope *parent = nullptr;
    // The block of the parent scope in which this function is written. Lookup continues from
    // there, so the function sees the block-level names around it and not those of unrelated
    // blocks.
    Block *outerBlock = nullptr;
    bool isFunction = false;
    // The outermost block, home of parameters, var names and hoisted functions.
    Block *top = nullptr;
    // The innermost block currently being compiled. inBlock() moves it inward and back.
    Block *block = nullptr;
    int slotCount = 0;
    // Stays -1 unless the code mentions "arguments"; only then does a call build that array.
    int argumentsSlot = -1;
    // Owns the blocks for as long as the scope lives, because inner scopes keep raw pointers to
    // them in outerBlock.
    std::vector<std::unique_ptr<Block>> blocks;

    Scope(Scope *p, Block *outer, bool fn) : parent(p), outerBlock(outer), isFunction(fn) {
        blocks.push_back(std::make_unique<Block>());
        top = block = blocks.back().get();
    }
    int declare(const QString &name, Block *in = nullptr) {
        Block *b = in ? in : block;
        auto it = b->names.constFind(name);
        // Declaring a name again returns its existing slot, so "var x" written twice, or a var
        // with the name of a parameter, refers to one variable.
        if (it != b->names.constEnd()) return *it;
        const int slot = slotCount++;
        b->names.insert(name, slot);
        return slot;
    }
};

struct Resolved {
    // The number of function environments to climb from the running one; 0 is the function's own
    // Env.
    int depth;
    int slot;
};

// Holds only compile-time state. The closures it produces capture slots, strings and other
// closures by value and refer neither to the compiler nor to the tree, so both may go away while
// compiled functions are still in use.
class Compiler {
public:
    Exports module(const Json &program);

private:
    std::unique_ptr<Scope> _root;
    Scope *_scope = nullptr;
    // Keeps the scopes of all functions compiled so far; _scope and the parent links are raw
    // pointers into this list or to _root.
    std::vector<std::unique_ptr<Scope>> _scopes;

    // Names and scopes
    int newSlot(const QString &name) {
        // Unlike Scope::declare, this makes a fresh slot even if the block already has the name,
        // and the name then refers to the new slot. It serves let, const, class and catch
        // parameters, which must not share the variable they shadow.
        const int slot = _scope->slotCount++;
        _scope->block->names.insert(name, slot);
        return slot;
    }
    std::optional<Resolved> resolve(const QString &name);
    Expr read(const QString &name);
    Writer write(const QString &name);
    QString name(const Json &node);
    void hoist(const Json &node, std::vector<const Json *> &functions);
    void declareLexical(const Json &statements);
    template <class F>
    auto inBlock(F step) {
        // The block is owned by the scope, not by this function, since functions compiled inside
        // step keep pointing to it.
        _scope->blocks.push_back(std::make_unique<Block>());
        Block *b = _scope->blocks.back().get();
        b->parent = _scope->block;
        Block *previous = _scope->block;
        _scope->block = b;
        // Restores the previous block through a destructor because step may leave by an exception
        // as well as by returning.
        struct Restore {
            Scope *s;
            Block *b;
            ~Restore() { s->block = b; }
        } restore{_scope, previous};
        return step();
    }

    // Statements
    Stmt statement(const Json &node, const QStringList &labels = {});
    Stmt block(const Json &statements);
    Stmt sequence(std::vector<Stmt> stmts);
    Stmt declaration(const Json &node);
    Stmt loop(const Json &node, const QStringList &labels);
    Stmt forIn(const Json &node, const QStringList &labels);
    Stmt switchOf(const Json &node);
    Stmt tryOf(const Json &node);
    Stmt classOf(const Json &node);
    std::shared_ptr<const Code> function(const Json &node, bool named = false);
    Writer target(const Json &node);

    // Expressions
    Expr expression(const Json &node);
    Expr objectLiteral(const Json &node);
    Expr callOf(const Json &node);
    Expr newOf(const Json &node);
    std::vector<Expr> each(const Json &args);
    Expr assignment(const Json &node);
    Expr update(const Json &node);
    Expr unary(const Json &node);
    Expr binary(const QString &op, Expr left, Expr right);
    Expr member(const Json &node);
};

// ---- Names -------------------------------------------------------------------------

std::optional<Resolved> Compiler::resolve(const QString &n) {
    // Walks the blocks of the current function outward, then those of the enclosing functions,
    // adding one to depth at each function boundary. For a function nested in another function, a
    // name of the module is found at depth 2, and the name's parent hops at run time are the same
    // two.
    Scope *s = _scope;
    Block *b = s->block;
    int depth = 0;
    for (;;) {
        for (Block *x = b; x; x = x->parent) {
            auto it = x->names.constFind(n);
            if (it != x->names.constEnd()) return Resolved{depth, *it};
        }
        // "arguments" gets its slot on first use, and only after the function's own blocks were
        // searched, so a variable with that name wins. Module scope is not a function and lets the
        // name go unresolved.
        if (n == u"arguments" && s->isFunction) {
            const int slot = s->declare(n, s->top);
            s->argumentsSlot = slot;
            return Resolved{depth, slot};
        }
        if (!s->parent) return std::nullopt;
        ++depth;
        // outerBlock has to be read before s moves to the parent, because it belongs to the inner
        // scope.
        b = s->outerBlock;
        s = s->parent;
    }
}

// Binds a name once, at compile time, so that reading it at run time is an indexed access. Slots
// come first, then globals. The depths 0, 1 and 2 have closures of their own that skip the loop in
// up().
Expr Compiler::read(const QString &n) {
    if (auto r = resolve(n)) {
        const int slot = r->slot;
        switch (r->depth) {
        case 0:
            return [slot](Env &e) { return e.vars[size_t(slot)]; };
        case 1:
            return [slot](Env &e) { return e.parent->vars[size_t(slot)]; };
        case 2:
            return [slot](Env &e) { return e.parent->parent->vars[size_t(slot)]; };
        default: {
            const int depth = r->depth;
            return [slot, depth](Env &e) { return up(e, depth)->vars[size_t(slot)]; };
        }
        }
    }
    if (const Value *g = globals().find(n)) {
        // The value of the global is captured now, so the compiled code does no lookup by name
        // later.
        const Value v = *g;
        return [v](Env &) { return v; };
    }
    // An unknown name is no compile error. The ReferenceError is thrown when the expression is
    // evaluated, so code that is never reached may mention names that do not exist.
    return [n](Env &) -> Value { throw _error(QStringLiteral("ReferenceError"), n + QStringLiteral(" is not defined")); };
}

// Mirrors read() for slots but does not look at globals: assigning to a name that has no slot
// throws a ReferenceError instead of creating or changing a global.
Writer Compiler::write(const QString &n) {
    if (auto r = resolve(n)) {
        const int slot = r->slot;
        switch (r->depth) {
        case 0:
            return [slot](Env &e, const Value &v) { e.vars[size_t(slot)] = v; };
        case 1:
            return [slot](Env &e, const Value &v) { e.parent->vars[size_t(slot)] = v; };
        default: {
            const int depth = r->depth;
            return [slot, depth](Env &e, const Value &v) { up(e, depth)->vars[size_t(slot)] = v; };
        }
        }
    }
    return [n](Env &, const Value &) { throw _error(QStringLiteral("ReferenceError"), n + QStringLiteral(" is not defined")); };
}

QString Compiler::name(const Json &node) {
    const QString t = typeOf(node);
    // Destructuring patterns arrive here as other node types and are refused.
    if (t != u"Identifier") unsupported(QStringLiteral("a %1 where a name is declared").arg(t));
    return textOf(field(node, "name"));
}

// Finds var and function declarations before anything is compiled, so code can refer to them ahead
// of their position. It descends through statements, including nested blocks, but not into
// function bodies or expressions, whose names belong to other scopes. The function nodes are
// collected so that the caller can compile them once all names are known.
void Compiler::hoist(const Json &node, std::vector<const Json *> &functions) {
    if (node.is_array()) {
        for (const Json &s : node) hoist(s, functions);
        return;
    }
    // Optional parts such as a missing else, initializer or finalizer arrive as null and end here.
    if (!node.is_object()) return;
    const QString t = typeOf(node);
    if (t == u"VariableDeclaration") {
        // let and const belong to their own block and are left to declareLexical().
        if (textOf(field(node, "kind")) != u"var") return;
        for (const Json &d : list(node, "declarations")) _scope->declare(name(field(d, "id")), _scope->top);
    } else if (t == u"FunctionDeclaration") {
        _scope->declare(name(field(node, "id")), _scope->top);
        functions.push_back(&node);
    } else if (t == u"ExportNamedDeclaration") {
        hoist(field(node, "declaration"), functions);
    } else if (t == u"BlockStatement" || t == u"Program" || t == u"WhileStatement" || t == u"DoWhileStatement" ||
               t == u"LabeledStatement") {
        hoist(field(node, "body"), functions);
    } else if (t == u"IfStatement") {
        hoist(field(node, "consequent"), functions);
        hoist(field(node, "alternate"), functions);
    } else if (t == u"ForStatement") {
        hoist(field(node, "init"), functions);
        hoist(field(node, "body"), functions);
    } else if (t == u"ForInStatement") {
        hoist(field(node, "left"), functions);
        hoist(field(node, "body"), functions);
    } else if (t == u"SwitchStatement") {
        for (const Json &c : list(node, "cases")) hoist(field(c, "consequent"), functions);
    } else if (t == u"TryStatement") {
        hoist(field(node, "block"), functions);
        const Json &h = field(node, "handler");
        if (h.is_object()) hoist(field(h, "body"), functions);
        hoist(field(node, "finalizer"), functions);
    }
}

// Declares the let, const and class names that sit directly in a block. It has to run before the
// block's statements are compiled: a function early in the block may use a name declared further
// down, and would otherwise resolve it to an outer variable or to none.
void Compiler::declareLexical(const Json &statements) {
    const auto one = [this](const Json *s) {
        if (!s->is_object()) return;
        QString t = typeOf(*s);
        // An exported declaration is wrapped in an export node, so the check goes on with what it
        // wraps.
        if (t == u"ExportNamedDeclaration") {
            s = &field(*s, "declaration");
            if (!s->is_object()) return;
            t = typeOf(*s);
        }
        if (t == u"VariableDeclaration" && textOf(field(*s, "kind")) != u"var") {
            for (const Json &d : list(*s, "declarations")) newSlot(name(field(d, "id")));
        } else if (t == u"ClassDeclaration") {
            newSlot(name(field(*s, "id")));
        }
    };
    // Blocks pass a list of statements; the headers of for and for-in pass a single declaration.
    if (statements.is_array())
        for (const Json &s : statements) one(&s);
    else
        one(&statements);
}

// ---- Module ------------------------------------------------------------------------

struct Import {
    int slot;
    QString module;
    QString name;
};

// Works in a fixed order: collect imports and exports, declare names, compile functions and
// statements, then create the environment and run. Nothing of the module executes until all of it
// has compiled, so a refusal leaves no half-run module behind.
Exports Compiler::module(const Json &program) {
    _root = std::make_unique<Scope>(nullptr, nullptr, false);
    _scope = _root.get();
    const Json &body = list(program, "body");

    std::vector<Import> imports;
    std::vector<std::pair<QString, QString>> exportMap; // exported -> local
    const auto exportAs = [&exportMap](const QString &exported, const QString &local) {
        // Exporting under a name that is already taken replaces the local behind it, so exported
        // names stay unique.
        for (auto &e : exportMap)
            if (e.first == exported) {
                e.second = local;
                return;
            }
        exportMap.emplace_back(exported, local);
    };
    static const QRegularExpression leadingDot(QStringLiteral("^\\./")), trailingJs(QStringLiteral("\\.js$"));
    for (const Json &s : body) {
        const QString t = typeOf(s);
        if (t == u"ImportDeclaration") {
            QString mod = textOf(field(field(s, "source"), "value"));
            // Brings a relative specifier to the form loadModule() is called with: "./python.js"
            // becomes "python".
            mod.remove(leadingDot);
            mod.remove(trailingJs);
            for (const Json &item : list(s, "specifiers")) {
                const QString st = typeOf(item);
                if (st != u"ImportSpecifier") unsupported(st);
                const int slot = _scope->declare(name(field(item, "local")));
                imports.push_back({slot, mod, name(field(item, "imported"))});
            }
        } else if (t == u"ExportNamedDeclaration") {
            const Json &decl = field(s, "declaration");
            if (!decl.is_object()) {
                // The form "export { a as b }" has no declaration. Here b is the exported name and
                // a the local one.
                for (const Json &item : list(s, "specifiers"))
                    exportAs(name(field(item, "exported")), name(field(item, "local")));
            } else if (typeOf(decl) == u"VariableDeclaration") {
                for (const Json &d : list(decl, "declarations")) {
                    const QString n = name(field(d, "id"));
                    exportAs(n, n);
                }
            } else {
                const QString n = name(field(decl, "id"));
                exportAs(n, n);
            }
        } else if (t == u"ExportDefaultDeclaration" || t == u"ExportAllDeclaration") {
            unsupported(t);
        }
    }

    std::vector<const Json *> functionNodes;
    // Hoisted and lexical names must both be declared before the first function is compiled, since
    // a function body may use any of them.
    hoist(body, functionNodes);
    declareLexical(body);
    std::vector<std::pair<int, std::shared_ptr<const Code>>> functions;
    // Function declarations compile to Code here and become closures once the environment exists.
    // statement() yields nothing for them later on.
    for (const Json *f : functionNodes)
        functions.emplace_back(_scope->top->names.value(name(field(*f, "id"))), function(*f));

    std::vector<Stmt> statements;
    for (const Json &s : body)
        if (typeOf(s) != u"ImportDeclaration")
            if (Stmt c = statement(s)) statements.push_back(std::move(c));

    std::vector<std::pair<QString, int>> exportSlots;
    for (const auto &[exported, local] : exportMap) {
        // Resolved only after all declarations are known. The current scope is the root, so depth
        // is 0 and the slot alone is enough.
        const auto r = resolve(local);
        if (!r) throw JsFault(QStringLiteral("A mode exports %1, which it does not declare.").arg(local));
        exportSlots.emplace_back(exported, r->slot);
    }

    // Created after compiling because blocks and loops keep adding slots; an Env made earlier
    // would be too short. It has no parent, as the module is the outermost scope.
    Ref<Env> env = make<Env>(Ref<Env>(), _scope->slotCount, Value());
    for (const Import &imp : imports) {
        // Imported values are copied into slots before the module's own code runs. A name the
        // other module does not export stops the load with a SyntaxError.
        const Exports ex = loadModule(imp.module);
        const Value *v = findExport(ex, imp.name);
        if (!v) throw _error(QStringLiteral("SyntaxError"), QStringLiteral("%1 does not export %2").arg(imp.module, imp.name));
        env->vars[size_t(imp.slot)] = *v;
    }
    // Closures are in place before the first statement runs, so a module may call a function above
    // its declaration.
    for (const auto &[slot, code] : functions) env->vars[size_t(slot)] = Value(make<Closure>(code, env));
    for (const Stmt &s : statements) s(*env);

    Exports out;
    out.reserve(exportSlots.size());
    // Exports are read after the body has finished, so they carry the values the slots hold at
    // that point.
    for (const auto &[exported, slot] : exportSlots) out.emplace_back(exported, env->vars[size_t(slot)]);
    return out;
}

// ---- Statements ----------------------------------------------------------------------

Stmt Compiler::sequence(std::vector<Stmt> stmts) {
    // Declarations without code compile to empty statements, which are dropped so that the
    // closures below need no null checks. If nothing remains, the result is itself empty.
    std::erase_if(stmts, [](const Stmt &s) { return !s; });
    switch (stmts.size()) {
    case 0:
        return {};
    case 1:
        return std::move(stmts[0]);
    case 2:
        // Short sequences keep their statements in the closure directly instead of walking a
        // vector. In each form the first signal stops the rest.
        return [a = std::move(stmts[0]), b = std::move(stmts[1])](Env &e) -> const Signal * {
            if (const Signal *s = a(e)) return s;
            return b(e);
        };
    case 3:
        return [a = std::move(stmts[0]), b = std::move(stmts[1]), c = std::move(stmts[2])](Env &e) -> const Signal * {
            if (const Signal *s = a(e)) return s;
            if (const Signal *s = b(e)) return s;
            return c(e);
        };
    default:
        return [all = std::move(stmts)](Env &e) -> const Signal * {
            for (const Stmt &s : all)
                if (const Signal *r = s(e)) return r;
            return nullptr;
        };
    }
}

Stmt Compiler::block(const Json &statements) {
    // Gives the statements a scope of their own at compile time. At run time entering the block
    // costs nothing, since its names are ordinary slots of the function's Env.
    return inBlock([&] {
        declareLexical(statements);
        std::vector<Stmt> out;
        for (const Json &s : statements) out.push_back(statement(s));
        return sequence(std::move(out));
    });
}

Stmt Compiler::declaration(const Json &node) {
    const bool isVar = textOf(field(node, "kind")) == u"var";
    std::vector<Stmt> out;
    for (const Json &d : list(node, "declarations")) {
        Writer w = write(name(field(d, "id")));
        const Json &init = field(d, "init");
        if (init.is_object()) {
            Expr value = expression(init);
            out.push_back([w, value](Env &e) -> const Signal * {
                w(e, value(e));
                return nullptr;
            });
        } else if (!isVar) {
            out.push_back([w](Env &e) -> const Signal * {
                w(e, Value());
                return nullptr;
            });
        }
    }
    return sequence(std::move(out));
}

// Compiles one statement; an empty result means there is nothing to execute. labels is filled only
// by a labelled statement for its direct body, and only the loops use it.
Stmt Compiler::statement(const Json &node, const QStringList &labels) {
    const QString t = typeOf(node);
    if (t == u"ExpressionStatement") {
        Expr x = expression(field(node, "expression"));
        return [x](Env &e) -> const Signal * {
            x(e);
            return nullptr;
        };
    }
    if (t == u"VariableDeclaration") return declaration(node);
    // hoist() has already collected function declarations, and their closures are created when the
    // enclosing function or module starts.
    if (t == u"FunctionDeclaration" || t == u"EmptyStatement") return {};
    if (t == u"ExportNamedDeclaration") {
        const Json &d = field(node, "declaration");
        return d.is_object() ? statement(d) : Stmt{};
    }
    if (t == u"ReturnStatement") {
        const Json &a = field(node, "argument");
        Expr x = a.is_object() ? expression(a) : Expr{};
        return [x](Env &e) -> const Signal * {
            // The value is left in the environment and the shared kReturn signal goes outward.
            // Closure::call picks the value up from there, after any finally block has had its
            // chance to replace it.
            e.returned = x ? x(e) : Value();
            return &kReturn;
        };
    }
    if (t == u"IfStatement") {
        Expr test = expression(field(node, "test"));
        Stmt yes = nonEmpty(statement(field(node, "consequent")));
        const Json &alt = field(node, "alternate");
        Stmt no = alt.is_object() ? statement(alt) : Stmt{};
        if (!no)
            return [test, yes](Env &e) -> const Signal * { return truthy(test(e)) ? yes(e) : nullptr; };
        return [test, yes, no](Env &e) -> const Signal * { return truthy(test(e)) ? yes(e) : no(e); };
    }
    if (t == u"BlockStatement") return block(list(node, "body"));
    if (t == u"WhileStatement" || t == u"DoWhileStatement" || t == u"ForStatement") return loop(node, labels);
    if (t == u"ForInStatement") return forIn(node, labels);
    if (t == u"BreakStatement" || t == u"ContinueStatement") {
        const bool isBreak = t == u"BreakStatement";
        const Json &label = field(node, "label");
        if (!label.is_object()) {
            const Signal *s = isBreak ? &kBreak : &kContinue;
            return [s](Env &) { return s; };
        }
        // A labelled signal needs an object for its label. The closure owns it, so the raw pointer
        // it returns stays valid while the compiled code exists.
        auto s = std::make_shared<Signal>(
            Signal{isBreak ? Signal::Kind::Break : Signal::Kind::Continue, true, textOf(field(label, "name"))});
        return [s](Env &) -> const Signal * { return s.get(); };
    }
    if (t == u"LabeledStatement") {
        const QString label = name(field(node, "label"));
        // Labels add up for nested labels: in "a: b: for (...)" the loop receives both and answers
        // to either.
        Stmt body = nonEmpty(statement(field(node, "body"), QStringList(labels) << label));
        return [body, label](Env &e) -> const Signal * {
            const Signal *s = body(e);
            // Consumes a break out of something that is not a loop, such as a labelled block or
            // switch. A loop has already turned its own label's break into null by the time it
            // returns.
            if (s && s->kind == Signal::Kind::Break && s->labelled && s->label == label) return nullptr;
            return s;
        };
    }
    if (t == u"SwitchStatement") return switchOf(node);
    if (t == u"ThrowStatement") {
        Expr x = expression(field(node, "argument"));
        // JsThrow carries the script value and is the exception type that tryOf() lets script code
        // catch.
        return [x](Env &e) -> const Signal * { throw JsThrow(x(e)); };
    }
    if (t == u"TryStatement") return tryOf(node);
    if (t == u"ClassDeclaration") return classOf(node);
    unsupported(t);
}

Stmt Compiler::loop(const Json &node, const QStringList &labels) {
    const QString t = typeOf(node);
    if (t == u"WhileStatement") {
        Expr test = expression(field(node, "test"));
        Stmt body = nonEmpty(statement(field(node, "body")));
        return [test, body, labels](Env &e) -> const Signal * {
            while (truthy(test(e))) {
                // Counted before the body runs, so a body that ends in continue or does nothing
                // still pays for its iteration.
                stepCheck();
                const Signal *out;
                if (!loopGoesOn(body(e), labels, &out)) return out;
            }
            return nullptr;
        };
    }
    if (t == u"DoWhileStatement") {
        Expr test = expression(field(node, "test"));
        Stmt body = nonEmpty(statement(field(node, "body")));
        return [test, body, labels](Env &e) -> const Signal * {
            do {
                stepCheck();
                const Signal *out;
                // A continue makes loopGoesOn() return true, so control reaches the condition
                // below, as do-while requires.
                if (!loopGoesOn(body(e), labels, &out)) return out;
            } while (truthy(test(e)));
            return nullptr;
        };
    }
    // The header gets a block of its own, so "for (let i ...)" declares an i that the test, the
    // update and the body can see but the code after the loop cannot.
    return inBlock([&]() -> Stmt {
        const Json &init = field(node, "init");
        Stmt first;
        if (init.is_object()) {
            if (typeOf(init) == u"VariableDeclaration") {
                declareLexical(init);
                first = declaration(init);
            } else {
                Expr x = expression(init);
                first = [x](Env &e) -> const Signal * {
                    x(e);
                    return nullptr;
                };
            }
        }
        const Json &testNode = field(node, "test");
        const Json &updateNode = field(node, "update");
        Expr test = testNode.is_object() ? expression(testNode) : Expr{};
        Expr step = updateNode.is_object() ? expression(updateNode) : Expr{};
        Stmt body = nonEmpty(statement(field(node, "body")));
        return [first, test, step, body, labels](Env &e) -> const Signal * {
            // An initializer is a declaration or an expression, neither of which yields a signal,
            // so its result is ignored.
            if (first) first(e);
            for (;;) {
                if (test && !truthy(test(e))) return nullptr;
                stepCheck();
                const Signal *out;
                if (!loopGoesOn(body(e), labels, &out)) return out;
                // Reached after a normal end of the body and after continue, but not after break,
                // which returns above. Without that, "continue" in a counting loop would skip the
                // i++.
                if (step) step(e);
            }
        };
    });
}

// Builds a Writer that evaluates the object, and a computed key, anew on each write. forIn() uses
// it for headers without a declaration, such as "for (o.k in x)".
Writer Compiler::target(const Json &node) {
    const QString t = typeOf(node);
    if (t == u"Identifier") return write(textOf(field(node, "name")));
    if (t == u"MemberExpression") {
        Expr object = expression(field(node, "object"));
        if (flag(node, "computed")) {
            Expr key = expression(field(node, "property"));
            return [object, key](Env &e, const Value &v) {
                const Value o = object(e);
                setComputed(o, key(e), v);
            };
        }
        const QString n = name(field(node, "property"));
        return [object, n](Env &e, const Value &v) { setNamed(object(e), n, v); };
    }
    unsupported(QStringLiteral("assigning to a ") + t);
}

Stmt Compiler::forIn(const Json &node, const QStringList &labels) {
    return inBlock([&]() -> Stmt {
        const Json &left = field(node, "left");
        Writer to;
        if (typeOf(left) == u"VariableDeclaration") {
            declareLexical(left);
            const Json &decls = list(left, "declarations");
            if (decls.empty()) throw JsFault(QStringLiteral("A mode's for-in declares nothing."));
            // A var name was declared by hoist() and a let or const name just above, so the writer
            // finds a slot in either case.
            to = write(name(field(decls[0], "id")));
        } else {
            to = target(left);
        }
        Expr right = expression(field(node, "right"));
        Stmt body = nonEmpty(statement(field(node, "body")));
        return [to, right, body, labels](Env &e) -> const Signal * {
            // The keys are listed once, before the first iteration. Properties that the body adds
            // do not lengthen the loop.
            const QStringList keys = forInKeys(right(e));
            for (const QString &k : keys) {
                stepCheck();
                to(e, Value(k));
                const Signal *out;
                if (!loopGoesOn(body(e), labels, &out)) return out;
            }
            return nullptr;
        };
    });
}

Stmt Compiler::switchOf(const Json &node) {
    return inBlock([&]() -> Stmt {
        const Json &cases = list(node, "cases");
        // All cases share one block, so a let in one case is in scope for the others and must be
        // declared before any of them is compiled.
        for (const Json &c : cases) declareLexical(field(c, "consequent"));
        Expr discriminant = expression(field(node, "discriminant"));
        struct Case {
            Expr test;
            Stmt body;
        };
        // Shared between copies of the statement, so copying the closure does not copy the list of
        // cases.
        auto compiled = std::make_shared<std::vector<Case>>();
        int defaultIndex = -1;
        for (const Json &c : cases) {
            const Json &test = field(c, "test");
            // A case without a test is the default.
            if (!test.is_object() && defaultIndex < 0) defaultIndex = int(compiled->size());
            Expr x = test.is_object() ? expression(test) : Expr{};
            compiled->push_back({std::move(x), {}});
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            std::vector<Stmt> body;
            for (const Json &s : list(cases[i], "consequent")) body.push_back(statement(s));
            (*compiled)[i].body = sequence(std::move(body));
        }
        // First looks for a matching case, then runs the bodies from there on, falling through
        // until a signal appears. With "case 1, default, case 2", the value 2 starts at index 2
        // although default stands before it; the value 5 matches nothing, starts at index 1 and
        // falls into case 2.
        return [discriminant, compiled, defaultIndex](Env &e) -> const Signal * {
            const Value d = discriminant(e);
            int start = -1;
            for (size_t i = 0; i < compiled->size(); ++i) {
                const Expr &test = (*compiled)[i].test;
                if (test && strictEquals(test(e), d)) {
                    start = int(i);
                    break;
                }
            }
            if (start < 0) start = defaultIndex;
            if (start < 0) return nullptr;
            for (size_t i = size_t(start); i < compiled->size(); ++i) {
                const Stmt &body = (*compiled)[i].body;
                if (!body) continue;
                // Only an unlabelled break has the address of kBreak and ends the switch here.
                // Labelled breaks, continue and return pass on to the enclosing statement.
                if (const Signal *s = body(e)) return s == &kBreak ? nullptr : s;
            }
            return nullptr;
        };
    });
}

Stmt Compiler::tryOf(const Json &node) {
    Stmt block = nonEmpty(statement(field(node, "block")));
    const Json &handler = field(node, "handler");
    bool hasHandler = handler.is_object();
    Writer param;
    Stmt handlerBody;
    if (hasHandler) {
        // The catch parameter lives in a block around the handler body, so it hides an outer
        // variable of the same name without touching its slot.
        inBlock([&] {
            const Json &p = field(handler, "param");
            if (p.is_object()) {
                newSlot(name(p));
                param = write(name(p));
            }
            handlerBody = nonEmpty(statement(field(handler, "body")));
            return 0;
        });
    }
    const Json &fin = field(node, "finalizer");
    Stmt finalizer = fin.is_object() ? nonEmpty(statement(fin)) : Stmt{};
    // The finalizer runs after the block or the handler completes and when a
    // script exception leaves them; its own signal replaces that exception,
    // as in the language. An internal error is no script exception: it leaves
    // at once, without the finalizer, so no script code can run in its place
    // or turn it into something a script try catches.
    return [block, hasHandler, param, handlerBody, finalizer](Env &e) -> const Signal * {
        const Signal *result = nullptr;
        try {
            try {
                result = block(e);
            } catch (const JsThrow &t) {
                // Without a handler the exception goes on to the outer catch, where the finalizer
                // runs. Exceptions thrown by the handler itself arrive there too.
                if (!hasHandler) throw;
                if (param) param(e, t.value);
                result = handlerBody(e);
            }
        } catch (const JsThrow &) {
            if (!finalizer) throw;
            // A signal from the finalizer, such as a return, discards the exception; otherwise it
            // is thrown on once the finalizer is done.
            if (const Signal *s = finalizer(e)) return s;
            throw;
        }
        if (finalizer)
            if (const Signal *s = finalizer(e)) return s;
        return result;
    };
}

// A class is compiled to its constructor plus a prototype object that holds the methods.
// Inheritance, static or computed members, and accessors are refused.
Stmt Compiler::classOf(const Json &node) {
    if (!field(node, "superClass").is_null()) unsupported(QStringLiteral("a class that extends another"));
    Writer w = write(name(field(node, "id")));
    std::shared_ptr<const Code> ctor;
    std::vector<std::pair<QString, std::shared_ptr<const Code>>> methods;
    for (const Json &m : list(field(node, "body"), "body")) {
        const QString t = typeOf(m);
        if (t != u"MethodDefinition" || flag(m, "static") || flag(m, "computed"))
            unsupported(QStringLiteral("a class with ") + t);
        const QString kind = textOf(field(m, "kind"));
        if (kind == u"constructor") {
            ctor = function(field(m, "value"));
        } else if (kind == u"method") {
            const QString key = name(field(m, "key"));
            methods.emplace_back(key, function(field(m, "value")));
        } else {
            unsupported(QStringLiteral("a class with a ") + kind);
        }
    }
    return [w, ctor, methods](Env &e) -> const Signal * {
        Ref<JsCallable> cls;
        if (ctor) {
            cls = make<Closure>(ctor, Ref<Env>(&e));
        } else {
            auto n = make<Native>([](const Value &, const Args &) { return Value(); });
            n->isClass = true;
            cls = n;
        }
        auto proto = make<JsObject>();
        proto->enumerable = false;
        // The methods close over the environment in which the class statement runs, so they see
        // the names around the class.
        for (const auto &[key, code] : methods) proto->properties.set(key, Value(make<Closure>(code, Ref<Env>(&e))));
        cls->properties.set(QStringLiteral("prototype"), Value(proto));
        w(e, Value(cls));
        return nullptr;
    };
}

// Compiles a function into Code, which is shared by all closures later made from it. named is set
// for function expressions, whose own name is visible inside the body alone.
std::shared_ptr<const Code> Compiler::function(const Json &node, bool named) {
    if (flag(node, "generator") || flag(node, "async")) unsupported(QStringLiteral("a generator or an async function"));
    _scopes.push_back(std::make_unique<Scope>(_scope, _scope->block, true));
    Scope *previous = _scope;
    _scope = _scopes.back().get();
    // Puts the enclosing scope back even if the body is refused with an exception.
    struct Restore {
        Compiler *c;
        Scope *s;
        ~Restore() { c->_scope = s; }
    } restore{this, previous};

    auto code = std::make_shared<Code>();
    std::vector<std::pair<int, const Json *>> defaults;
    for (const Json &p : list(node, "params")) {
        // Parameters must occupy slots 0, 1, 2 and so on in order, because Closure::call copies
        // argument i to slot i. A slot is therefore taken even for a repeated name: with (a, a)
        // the slots are 0 and 1, and the name a ends up meaning slot 1.
        const int slot = _scope->slotCount++;
        QString n;
        if (typeOf(p) == u"AssignmentPattern") {
            n = name(field(p, "left"));
            defaults.emplace_back(slot, &field(p, "right"));
        } else {
            n = name(p);
        }
        _scope->top->names.insert(n, slot);
        ++code->paramCount;
    }
    const Json &body = list(field(node, "body"), "body");
    std::vector<const Json *> functionNodes;
    hoist(body, functionNodes);
    const Json &id = field(node, "id");
    if (named && id.is_object()) {
        const QString self = textOf(field(id, "name"));
        // The function's own name ranks below its parameters, vars and inner functions: if one of
        // them has the same name, no slot is set aside for the function itself.
        if (!_scope->top->names.contains(self)) code->selfSlot = _scope->declare(self, _scope->top);
    }
    // Precedes the compilation of the defaults and inner functions, so that closures created there
    // can find the let, const and class names of the body.
    declareLexical(body);
    for (const auto &[slot, expr] : defaults) code->defaults.emplace_back(slot, expression(*expr));
    for (const Json *f : functionNodes) {
        Block *b = _scope->block;
        _scope->block = _scope->top;
        const int slot = _scope->top->names.value(name(field(*f, "id")));
        auto inner = function(*f);
        _scope->block = b;
        code->functions.emplace_back(slot, std::move(inner));
    }
    for (const Json &s : body)
        if (Stmt c = statement(s)) code->body.push_back(std::move(c));
    // Read last because compiling the body can still change both: a mention of "arguments" sets
    // its slot, and each block or loop variable raises the count. Copied earlier, slotCount would
    // make environments too small.
    code->argumentsSlot = _scope->argumentsSlot;
    code->slotCount = _scope->slotCount;
    return code;
}

// ---- Expressions -----------------------------------------------------------------

Expr Compiler::expression(const Json &node) {
    const QString t = typeOf(node);
    if (t == u"Literal") {
        const Json &rx = field(node, "regex");
        if (rx.is_object()) {
            const QString pattern = textOf(field(rx, "pattern")), flags = textOf(field(rx, "flags"));
            // A regular expression with the g or y flag keeps its position in lastIndex between
            // matches, so each evaluation needs a fresh object. Without these flags, one object is
            // built at compile time and reused.
            if (!flags.contains(u'g') && !flags.contains(u'y')) {
                const Value r(make<JsRegExp>(pattern, flags));
                return [r](Env &) { return r; };
            }
            return [pattern, flags](Env &) { return Value(make<JsRegExp>(pattern, flags)); };
        }
        const Value v = literalValue(field(node, "value"));
        return [v](Env &) { return v; };
    }
    if (t == u"Identifier") return read(textOf(field(node, "name")));
    if (t == u"ThisExpression") return [](Env &e) { return e.thisValue; };
    if (t == u"ArrayExpression") {
        std::vector<Expr> items;
        for (const Json &el : list(node, "elements")) {
            // A hole, as in [1,,2], becomes undefined, which keeps the elements after it at their
            // positions.
            if (el.is_null()) {
                items.push_back([](Env &) { return Value(); });
                continue;
            }
            if (typeOf(el) == u"SpreadElement") unsupported(QStringLiteral("a spread in an array"));
            items.push_back(expression(el));
        }
        return [items](Env &e) {
            Args out;
            out.reserve(items.size());
            for (const Expr &x : items) out.push_back(x(e));
            return Value(make<JsArray>(std::move(out)));
        };
    }
    if (t == u"ObjectExpression") return objectLiteral(node);
    if (t == u"FunctionExpression") {
        auto code = function(node, true);
        // Each evaluation makes a new closure over the current environment, while the compiled
        // Code is shared.
        return [code](Env &e) { return Value(make<Closure>(code, Ref<Env>(&e))); };
    }
    if (t == u"UnaryExpression") return unary(node);
    if (t == u"UpdateExpression") return update(node);
    if (t == u"BinaryExpression")
        return binary(textOf(field(node, "operator")), expression(field(node, "left")), expression(field(node, "right")));
    if (t == u"LogicalExpression") {
        Expr left = expression(field(node, "left")), right = expression(field(node, "right"));
        const QString op = textOf(field(node, "operator"));
        if (op == u"&&")
            return [left, right](Env &e) {
                Value l = left(e);
                // The logical operators yield an operand and not a boolean, and leave the right
                // side unevaluated when the left one decides: 0 || "x" is "x", and 0 && f() is 0
                // without a call.
                return truthy(l) ? right(e) : l;
            };
        if (op == u"||")
            return [left, right](Env &e) {
                Value l = left(e);
                return truthy(l) ? l : right(e);
            };
        if (op == u"??")
            return [left, right](Env &e) {
                Value l = left(e);
                return l.isNullish() ? right(e) : l;
            };
        unsupported(op);
    }
    if (t == u"AssignmentExpression") return assignment(node);
    if (t == u"ConditionalExpression") {
        Expr test = expression(field(node, "test")), yes = expression(field(node, "consequent")),
             no = expression(field(node, "alternate"));
        return [test, yes, no](Env &e) { return truthy(test(e)) ? yes(e) : no(e); };
    }
    if (t == u"CallExpression") return callOf(node);
    if (t == u"NewExpression") return newOf(node);
    if (t == u"MemberExpression") return member(node);
    if (t == u"SequenceExpression") {
        std::vector<Expr> items;
        for (const Json &x : list(node, "expressions")) items.push_back(expression(x));
        // Checked here so that items.back() below can rely on at least one element.
        if (items.empty()) throw JsFault(QStringLiteral("A mode's sequence expression is empty."));
        return [items](Env &e) {
            for (size_t i = 0; i + 1 < items.size(); ++i) items[i](e);
            return items.back()(e);
        };
    }
    unsupported(t);
}

Expr Compiler::member(const Json &node) {
    Expr object = expression(field(node, "object"));
    const Json &prop = field(node, "property");
    if (!flag(node, "computed")) {
        const QString n = name(prop);
        return [object, n](Env &e) { return getNamed(object(e), n); };
    }
    // o["name"] with a literal string is compiled like o.name, so no key has to be evaluated at
    // run time.
    if (typeOf(prop) == u"Literal" && field(prop, "value").is_string() && !field(prop, "regex").is_object()) {
        const QString n = textOf(field(prop, "value"));
        return [object, n](Env &e) { return getNamed(object(e), n); };
    }
    Expr key = expression(prop);
    return [object, key](Env &e) {
        // The object is evaluated in a statement of its own because C++ does not fix the order in
        // which function arguments are evaluated, while the language requires the object before
        // the key.
        const Value o = object(e);
        return getComputed(o, key(e));
    };
}

Expr Compiler::objectLiteral(const Json &node) {
    struct Prop {
        enum { Fixed, Computed, Spread } kind;
        QString key;
        Expr keyExpr;
        Expr value;
    };
    std::vector<Prop> props;
    for (const Json &p : list(node, "properties")) {
        if (typeOf(p) == u"SpreadElement") {
            props.push_back({Prop::Spread, {}, {}, expression(field(p, "argument"))});
            continue;
        }
        if (textOf(field(p, "kind")) != u"init") unsupported(QStringLiteral("a getter or a setter"));
        const Json &key = field(p, "key");
        if (flag(p, "computed")) {
            Expr k = expression(key);
            props.push_back({Prop::Computed, {}, std::move(k), expression(field(p, "value"))});
        } else {
            // A key that is a literal is turned into its property name here: { 1: x } gets the key
            // "1".
            const QString k = typeOf(key) == u"Identifier" ? textOf(field(key, "name")) : toStr(literalValue(field(key, "value")));
            props.push_back({Prop::Fixed, k, {}, expression(field(p, "value"))});
        }
    }
    return [props](Env &e) {
        auto o = make<JsObject>();
        // Properties are set in source order, so later ones replace earlier ones: { a: 1, ...{ a:
        // 2 } } ends with a as 2.
        for (const Prop &p : props) {
            switch (p.kind) {
            case Prop::Fixed:
                o->properties.set(p.key, p.value(e));
                break;
            case Prop::Computed: {
                // The key is converted to a string before the value is evaluated, so its side
                // effects come first.
                const QString k = toStr(p.keyExpr(e));
                o->properties.set(k, p.value(e));
                break;
            }
            case Prop::Spread: {
                const Value src = p.value(e);
                // Spreading something that is not an object, such as null or undefined, adds
                // nothing.
                if (JsObject *s = src.object())
                    for (const QString &k : s->ownKeys()) o->properties.set(k, s->get(k));
                break;
            }
            }
        }
        return Value(o);
    };
}

std::vector<Expr> Compiler::each(const Json &args) {
    std::vector<Expr> out;
    for (const Json &a : args) {
        if (typeOf(a) == u"SpreadElement") unsupported(QStringLiteral("a spread among arguments"));
        out.push_back(expression(a));
    }
    return out;
}

// A call through a member passes the object as this; other calls pass undefined. The member form
// therefore evaluates the object itself and does not use member(), which would return the function
// and lose its object.
Expr Compiler::callOf(const Json &node) {
    std::vector<Expr> args = each(list(node, "arguments"));
    const Json &callee = field(node, "callee");
    const QString ct = typeOf(callee);
    if (ct == u"MemberExpression") {
        Expr object = expression(field(callee, "object"));
        if (flag(callee, "computed")) {
            Expr key = expression(field(callee, "property"));
            return [object, key, args](Env &e) {
                const Value o = object(e);
                const Value k = key(e);
                const Value f = getComputed(o, k);
                // fn is a raw pointer into f. f has to stay alive until the call returns, because
                // the callee might overwrite the property it was read from.
                JsCallable *fn = f.asCallable();
                if (!fn) _typeError(toStr(k) + QStringLiteral(" is not a function"));
                return fn->call(o, evaluate(args, e));
            };
        }
        const QString n = name(field(callee, "property"));
        switch (args.size()) {
        case 0:
            return [object, n](Env &e) {
                const Value o = object(e);
                const Value f = getNamed(o, n);
                JsCallable *fn = f.asCallable();
                if (!fn) _typeError(n + QStringLiteral(" is not a function"));
                return fn->call(o, emptyArgs());
            };
        case 1:
            return [object, n, a = args[0]](Env &e) {
                const Value o = object(e);
                const Value f = getNamed(o, n);
                JsCallable *fn = f.asCallable();
                if (!fn) _typeError(n + QStringLiteral(" is not a function"));
                return fn->call(o, Args{a(e)});
            };
        default:
            return [object, n, args](Env &e) {
                const Value o = object(e);
                const Value f = getNamed(o, n);
                JsCallable *fn = f.asCallable();
                if (!fn) _typeError(n + QStringLiteral(" is not a function"));
                return fn->call(o, evaluate(args, e));
            };
        }
    }
    // Used only in the error text when the callee turns out not to be a function.
    const QString label = ct == u"Identifier" ? textOf(field(callee, "name")) : QStringLiteral("that");
    Expr fnExpr = expression(callee);
    return [fnExpr, label, args](Env &e) {
        const Value f = fnExpr(e);
        JsCallable *fn = f.asCallable();
        if (!fn) _typeError(label + QStringLiteral(" is not a function"));
        // A plain function call has no receiver, so this is undefined.
        return fn->call(Value(), evaluate(args, e));
    };
}

Expr Compiler::newOf(const Json &node) {
    Expr callee = expression(field(node, "callee"));
    std::vector<Expr> args = each(list(node, "arguments"));
    return [callee, args](Env &e) {
        const Value c = callee(e);
        JsCallable *fn = c.asCallable();
        if (!fn) _typeError(toStr(c) + QStringLiteral(" is not a constructor"));
        const Args a = evaluate(args, e);
        // The kind is tested before the cast, since only natives have isClass.
        const bool isClass = fn->cls == JsObject::Class::Native && static_cast<Native *>(fn)->isClass;
        // Ordinary natives build and return their own result, so no instance is prepared for them.
        if (fn->cls == JsObject::Class::Native && !isClass) return fn->call(Value(), a);
        auto instance = make<JsObject>();
        const Value proto = fn->get(QStringLiteral("prototype"));
        // If the prototype property does not hold an object, the instance keeps the one
        // make<JsObject>() gave it.
        if (proto.isObject()) instance->proto = proto.objectRef();
        // A class without a constructor still makes an instance of its prototype.
        if (isClass) return Value(instance);
        const Value r = fn->call(Value(instance), a);
        // A constructor that returns an object replaces the new instance; another return value, or
        // none, is ignored.
        return r.isObject() ? r : Value(instance);
    };
}

Expr Compiler::assignment(const Json &node) {
    const QString op = textOf(field(node, "operator"));
    Expr right = expression(field(node, "right"));
    const Json &left = field(node, "left");
    const QString lt = typeOf(left);
    if (op == u"=") {
        if (lt == u"Identifier") {
            Writer w = write(textOf(field(left, "name")));
            return [w, right](Env &e) {
                Value v = right(e);
                w(e, v);
                return v;
            };
        }
        if (lt == u"MemberExpression") {
            Expr object = expression(field(left, "object"));
            if (flag(left, "computed")) {
                Expr key = expression(field(left, "property"));
                // The object and the key are evaluated before the right side, so in "a[i] = i++"
                // the old i selects the element. This is why the simple forms are written out here
                // instead of going through target().
                return [object, key, right](Env &e) {
                    const Value o = object(e);
                    const Value k = key(e);
                    Value v = right(e);
                    setComputed(o, k, v);
                    return v;
                };
            }
            const QString n = name(field(left, "property"));
            return [object, n, right](Env &e) {
                const Value o = object(e);
                Value v = right(e);
                setNamed(o, n, v);
                return v;
            };
        }
        unsupported(QStringLiteral("assigning to a ") + lt);
    }
    // Removes the trailing "=" to find the operator: "+=" gives "+", and ">>>=" gives ">>>".
    const QString bin = op.chopped(1);
    // The logical forms must skip the right side in some cases, which an Operator that takes two
    // finished values cannot do.
    if (bin == u"&&" || bin == u"||" || bin == u"??") unsupported(QStringLiteral("the operator ") + op);
    if (lt == u"Identifier") {
        const QString n = textOf(field(left, "name"));
        // The variable is read before the right side runs. With x at 1, "x += f()" adds to 1 even
        // if f changes x.
        Expr combined = binary(bin, read(n), right);
        Writer w = write(n);
        return [combined, w](Env &e) {
            Value v = combined(e);
            w(e, v);
            return v;
        };
    }
    if (lt == u"MemberExpression") {
        const Operator f = operatorFor(bin);
        Expr object = expression(field(left, "object"));
        Expr key;
        if (flag(left, "computed")) {
            key = expression(field(left, "property"));
        } else {
            const Value n(name(field(left, "property")));
            // A fixed name is wrapped as a constant key, so both member forms share the closure
            // below.
            key = [n](Env &) { return n; };
        }
        return [f, object, key, right](Env &e) {
            // Object and key are evaluated once and used for both the read and the write, so
            // "a[i++] += 1" advances i a single time.
            const Value o = object(e);
            const Value k = key(e);
            const Value old = getComputed(o, k);
            Value v = f(old, right(e));
            setComputed(o, k, v);
            return v;
        };
    }
    unsupported(QStringLiteral("assigning to a ") + lt);
}

Expr Compiler::update(const Json &node) {
    const int step = textOf(field(node, "operator")) == u"++" ? 1 : -1;
    const bool prefix = flag(node, "prefix");
    const Json &arg = field(node, "argument");
    const QString at = typeOf(arg);
    if (at == u"Identifier") {
        const QString n = textOf(field(arg, "name"));
        Expr r = read(n);
        Writer w = write(n);
        return [r, w, step, prefix](Env &e) {
            // The old value is converted first, because a postfix expression yields the number:
            // for x = "5", "x++" gives 5 and leaves x at 6.
            const Value old = toNum(r(e));
            Value now = stepped(old, step);
            w(e, now);
            return prefix ? now : old;
        };
    }
    if (at == u"MemberExpression") {
        Expr object = expression(field(arg, "object"));
        Expr key;
        if (flag(arg, "computed")) {
            key = expression(field(arg, "property"));
        } else {
            const Value n(name(field(arg, "property")));
            key = [n](Env &) { return n; };
        }
        return [object, key, step, prefix](Env &e) {
            const Value o = object(e);
            const Value k = key(e);
            const Value old = toNum(getComputed(o, k));
            Value now = stepped(old, step);
            setComputed(o, k, now);
            return prefix ? now : old;
        };
    }
    unsupported(QStringLiteral("++ of a ") + at);
}

Expr Compiler::unary(const Json &node) {
    const QString op = textOf(field(node, "operator"));
    const Json &arg = field(node, "argument");
    if (op == u"typeof" && typeOf(arg) == u"Identifier") {
        const QString n = textOf(field(arg, "name"));
        // typeof is the one operator that may be applied to an undeclared name. Such a name would
        // throw when read, so the answer is fixed here and the read is never compiled.
        if (!resolve(n) && !globals().contains(n)) return [](Env &) { return Value(QStringLiteral("undefined")); };
    }
    if (op == u"delete") {
        const QString at = typeOf(arg);
        if (at != u"MemberExpression") unsupported(QStringLiteral("delete of a ") + at);
        Expr object = expression(field(arg, "object"));
        if (flag(arg, "computed")) {
            Expr key = expression(field(arg, "property"));
            return [object, key](Env &e) {
                const Value o = object(e);
                if (JsObject *obj = o.object()) obj->del(toStr(key(e)));
                return Value(true);
            };
        }
        const QString n = name(field(arg, "property"));
        return [object, n](Env &e) {
            const Value o = object(e);
            // Deleting from a value that is not an object does nothing; the expression yields true
            // either way.
            if (JsObject *obj = o.object()) obj->del(n);
            return Value(true);
        };
    }
    Expr x = expression(arg);
    if (op == u"!") return [x](Env &e) { return Value(!truthy(x(e))); };
    if (op == u"-")
        return [x](Env &e) {
            const Value v = toNum(x(e));
            if (v.isInt()) return Value(qint64(0 - quint64(v.integer())));
            return Value(-v.dbl());
        };
    if (op == u"+") return [x](Env &e) { return toNum(x(e)); };
    // Qualified to reach the function that names a value's type; the plain name means the helper
    // above that reads a node's type field.
    if (op == u"typeof") return [x](Env &e) { return Value(js::typeOf(x(e))); };
    if (op == u"void")
        return [x](Env &e) {
            x(e);
            return Value();
        };
    if (op == u"~") return [x](Env &e) { return Value(qint64(~_int32(x(e)))); };
    unsupported(QStringLiteral("the operator ") + op);
}

// Builds the closure for a binary operator; compound assignment to a variable uses it too. Each
// form stores the left value before evaluating the right one, since C++ leaves the order of
// function arguments open.
Expr Compiler::binary(const QString &op, Expr l, Expr r) {
    if (op == u"===")
        return [l, r](Env &e) {
            const Value a = l(e);
            return Value(strictEquals(a, r(e)));
        };
    if (op == u"!==")
        return [l, r](Env &e) {
            const Value a = l(e);
            return Value(!strictEquals(a, r(e)));
        };
    if (op == u"==")
        return [l, r](Env &e) {
            const Value a = l(e);
            return Value(looseEquals(a, r(e)));
        };
    if (op == u"!=")
        return [l, r](Env &e) {
            const Value a = l(e);
            return Value(!looseEquals(a, r(e)));
        };
    if (op == u"<" || op == u">") {
        const bool less = op == u"<";
        return [l, r, less](Env &e) {
            const Value a = l(e);
            const Value b = r(e);
            // Integers are compared as integers, because large ones lose digits as doubles:
            // 9007199254740993 > 9007199254740992 would come out false.
            if (a.isInt() && b.isInt()) return Value(less ? a.integer() < b.integer() : a.integer() > b.integer());
            if (a.isNumber() && b.isNumber()) return Value(less ? a.number() < b.number() : a.number() > b.number());
            const auto c = _compare(a, b);
            // _compare may give no result when the operands have no order. The comparison is then
            // false for both operators.
            return Value(c && *c == (less ? -1 : 1));
        };
    }
    if (op == u"<=" || op == u">=") {
        const bool less = op == u"<=";
        return [l, r, less](Env &e) {
            const Value a = l(e);
            const auto c = _compare(a, r(e));
            // Computed from the order itself and not as the negation of ">": operands without an
            // order must make both "<=" and ">=" false.
            return Value(c && (less ? *c <= 0 : *c >= 0));
        };
    }
    const Operator f = operatorFor(op);
    return [l, r, f](Env &e) {
        const Value a = l(e);
        return f(a, r(e));
    };
}

} // namespace

// ---- Calls ------------------------------------------------------------------------

Closure::Closure(std::shared_ptr<const Code> c, Ref<Env> e) : JsCallable(Class::Closure), code(std::move(c)), env(std::move(e)) {}
Closure::~Closure() = default;

// Reports the objects this closure holds references to. env is the one it adds to the base class,
// and dropChildren() must release exactly what is reported here. code is a shared_ptr outside this
// scheme.
void Closure::eachChild(ChildVisit f, void *ctx) const {
    JsObject::eachChild(f, ctx);
    if (env) f(env.get(), ctx);
}

void Closure::dropChildren() {
    JsObject::dropChildren();
    env = nullptr;
}

// Covers the four places where an Env holds objects: parent, slots, this and the return value. A
// new member that can hold an object has to be added here and in dropChildren() alike.
void Env::eachChild(ChildVisit f, void *ctx) const {
    if (parent) f(parent.get(), ctx);
    for (const Value &v : vars)
        if (JsObject *o = v.object()) f(o, ctx);
    if (JsObject *o = thisValue.object()) f(o, ctx);
    if (JsObject *o = returned.object()) f(o, ctx);
}

void Env::dropChildren() {
    parent = nullptr;
    // Leaves the environment without slots, so compiled code must not run on it afterwards.
    vars.clear();
    thisValue = Value();
    returned = Value();
}


namespace {
// A call's functions that nothing outside the call kept hold its environment
// in a cycle (environment -> slot -> function -> environment). Counting shows
// it: when every other hold on the environment is such a function, held by
// its slot alone, the slots are cleared so both can be freed.
void breakOwnCycle(Env &e) {
    // Only the running call holds the environment, so no function has captured it and there is no
    // cycle.
    if (e.refCount() == 1) return;
    qint32 inner = 0;
    for (const Value &v : e.vars) {
        JsObject *o = v.object();
        // A reference count of 1 means that the slot is the function's sole holder. A function
        // that was also returned or stored elsewhere counts higher and is left out, which makes
        // the comparison below fail.
        if (o && o->cls == JsObject::Class::Closure && static_cast<Closure *>(o)->env.get() == &e && o->refCount() == 1)
            ++inner;
    }
    // The 1 is the hold of the call itself. With two private inner functions the count is 3 and
    // inner is 2, so the slots are cleared. If one of them was returned, inner is 1 while the
    // count is still 3, and the environment stays.
    if (e.refCount() == 1 + inner)
        for (Value &v : e.vars) v = Value();
}

// Runs the check from a destructor, so it also happens when an exception leaves the call.
struct CycleBreak {
    Env &e;
    ~CycleBreak() { breakOwnCycle(e); }
};
} // namespace

// Runs the function in a fresh environment whose parent is the captured one. The closure must
// outlive the call because c refers to its Code; callOf() and newOf() ensure this by holding the
// function in a Value.
Value Closure::call(const Value &self, const Args &args) {
    CallDepth depth;
    collectCyclesWhenDue();
    const Code &c = *code;
    Ref<Env> e = make<Env>(env, c.slotCount, self);
    // Declared after e, so it is destroyed first, while e still holds the environment and accounts
    // for the 1 in the count. The return value has already been copied out by then.
    const CycleBreak unlink{*e};
    // Surplus arguments get no slot, and missing ones leave theirs undefined: three arguments for
    // two parameters copy two. The arguments array below still receives all three.
    const size_t n = std::min(args.size(), size_t(c.paramCount));
    for (size_t i = 0; i < n; ++i) e->vars[i] = args[i];
    if (c.argumentsSlot >= 0) e->vars[size_t(c.argumentsSlot)] = Value(make<JsArray>(args));
    if (c.selfSlot >= 0) e->vars[size_t(c.selfSlot)] = Value(Ref<Closure>(this));
    // Comes after the arguments, so an inner function with a parameter's name wins, and before the
    // defaults, whose expressions may call inner functions.
    for (const auto &[slot, inner] : c.functions) e->vars[size_t(slot)] = Value(make<Closure>(inner, e));
    // A default applies when the argument is undefined, whether it was left out or passed that
    // way. Defaults run in parameter order, so a later one can use an earlier parameter.
    for (const auto &[slot, dflt] : c.defaults)
        if (e->vars[size_t(slot)].isUndefined()) e->vars[size_t(slot)] = dflt(*e);
    for (const Stmt &s : c.body)
        if (s(*e)) return e->returned;
    return Value();
}

// ---- Modules ----------------------------------------------------------------------

Exports runModule(const Json &program) {
    Compiler c;
    return c.module(program);
}

Json decodeModule(QByteArrayView base64) {
    // Strict decoding rejects stray characters, which the default mode would skip.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw JsFault(QStringLiteral("A stored mode is not base64."));
    const QByteArray &gz = *decoded;
    z_stream z{};
    // Adding 16 to the window bits tells zlib to expect a gzip header and trailer. The zeroed
    // z_stream selects zlib's own allocators.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw JsFault(QStringLiteral("The inflater would not start."));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    z.avail_in = uInt(gz.size());
    QByteArray out;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        // Inflates in pieces of up to 16384 bytes, appending what each round produced. The loop
        // runs while zlib reports progress and stops at the end of the stream or at an error.
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    // Releases zlib's state before the result is judged, so the throw below does not leak it.
    inflateEnd(&z);
    // Only a complete stream ends with Z_STREAM_END. Truncated input runs dry first and is
    // rejected here, as is corrupt data.
    if (rc != Z_STREAM_END) throw JsFault(QStringLiteral("A stored mode is not gzip."));
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // turns into a JsFault like the other failures.
    Json j = Json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw JsFault(QStringLiteral("A stored mode is not a JSON object."));
    return j;
}

} // namespace stelvane::notes::code::js
