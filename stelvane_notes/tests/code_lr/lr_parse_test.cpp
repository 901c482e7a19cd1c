#include "stelvane_notes/tests/code_lr/lr_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::lr {
namespace {

using testing::miniTree;

TEST(LrParse, Smoke)
{
    std::cout << miniTree("let x = 1 + 2;", true) << std::endl;
    std::cout << miniTree("f(1, \"a\\nb\"); // hi", true) << std::endl;
    std::cout << miniTree("let = ;", true) << std::endl;
}

} // namespace
} // namespace stelvane::notes::code::lr
