// The forms of co_await this code base uses, checked on the compiler it is
// built with: each value made is destroyed exactly once. g++ 12 destroys twice
// a lambda with captures that own something, and a ?: of class values, when
// either is made inside the co_await expression itself; those forms are not
// used, so they are not here. Each task is made in its own statement when its
// arguments hold such values.

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/worker.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <string>

namespace stelvane {
namespace {

struct Counted {
    static inline int made = 0;
    static inline int gone = 0;
    std::string text = std::string(40, 'x');
    Counted() { ++made; }
    Counted(const Counted &o) : text(o.text) { ++made; }
    Counted(Counted &&o) noexcept : text(std::move(o.text)) { ++made; }
    Counted &operator=(Counted &&o) noexcept {
        text = std::move(o.text);
        return *this;
    }
    ~Counted() { ++gone; }
    static void reset() { made = gone = 0; }
};

QCoro::Task<int> byValue(Counted c = Counted()) { co_return int(c.text.size()); }
QCoro::Task<int> byRef(const Counted &c) { co_return int(c.text.size()); }
template <typename F>
QCoro::Task<int> call(F f) { co_return f(); }

QCoro::Task<int> forms(int which) {
    switch (which) {
    case 0: co_return co_await byValue();                      // a default argument
    case 1: co_return co_await byValue(Counted());             // a temporary argument
    case 2: co_return co_await byRef(Counted());               // a temporary bound to a reference
    case 3: co_return co_await byValue() + co_await byValue(); // two in one expression
    case 4: {                                                  // a lambda that owns, in its own statement
        auto f = [c = Counted()] { return int(c.text.size()); };
        auto t = call(f);
        co_return co_await std::move(t);
    }
    case 5: {                                                  // a ?: in its own statement
        const Counted c = which > 3 ? Counted() : Counted();
        auto t = byRef(c);
        co_return co_await std::move(t);
    }
    case 6: {                                                  // a lambda that only refers
        Counted c;
        co_return co_await call([&c] { return int(c.text.size()); });
    }
    case 7: co_return co_await runAside([] { return 40; });    // a lambda that owns nothing
    }
    co_return -1;
}

TEST(CoAwaitForms, EveryValueIsDestroyedOnce) {
    const int want[] = {40, 40, 40, 80, 40, 40, 40, 40};
    for (int which = 0; which < 8; ++which) {
        SCOPED_TRACE(which);
        Counted::reset();
        EXPECT_EQ(testing::waitFor(forms(which)), want[which]);
        EXPECT_EQ(Counted::made, Counted::gone);
    }
}

} // namespace
} // namespace stelvane
