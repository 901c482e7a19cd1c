#pragma once

// The compiler's run-time shapes: environments, completion signals and the
// compiled form of a function. The compiler itself is in compile.cpp; its
// entry is js::runModule (js.h).

#include "stelvane_notes/src/editor/code/stream/js/js.h"

#include <functional>
#include <memory>
#include <vector>

namespace stelvane::notes::code::js {

// The variable slots of one call (or of a module); blocks share their function's.
struct Env final : GcNode {
    Env(Ref<Env> p, int count, Value self) : parent(std::move(p)), vars(size_t(count)), thisValue(std::move(self)) {
        ++live;
    }
    ~Env() override { --live; }
    static inline qint64 live = 0; // environments alive now
    void eachChild(ChildVisit f, void *ctx) const override;
    void dropChildren() override;
    Ref<Env> parent;
    std::vector<Value> vars;
    Value thisValue;
    Value returned = Value(nullptr);
};

// break, continue and return travel as values, never as exceptions.
struct Signal {
    enum class Kind { Break, Continue, Return };
    Kind kind;
    bool labelled = false;
    QString label;
};

using Expr = std::function<Value(Env &)>;
using Stmt = std::function<const Signal *(Env &)>; // none: normal completion
using Writer = std::function<void(Env &, const Value &)>;
using Operator = Value (*)(const Value &, const Value &);

struct Code {
    int slotCount = 0;
    int paramCount = 0;
    std::vector<std::pair<int, Expr>> defaults;
    std::vector<std::pair<int, std::shared_ptr<const Code>>> functions;
    std::vector<Stmt> body;
    int argumentsSlot = -1;
    int selfSlot = -1;
};

// The statement that does nothing.
const Stmt &_nothing();

} // namespace stelvane::notes::code::js
