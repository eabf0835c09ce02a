/*
 * Checks that exit functions run in reverse order of registration and only once, using letters
 * they append to a string.
 */
#include "lib/platform/core/exitfunc.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_order;
void first() {
    g_order += 'a';
}
void second() {
    g_order += 'b';
}
void third() {
    g_order += 'c';
}
} // namespace

TEST(ExitFunc, RunsLastRegisteredFirstAndOnlyOnce) {
    g_order.clear();
    EXITFUNC_add(first);
    EXITFUNC_add(second);
    EXITFUNC_add(first); // already registered: ignored
    EXITFUNC_add(third);
    EXITFUNC_remove(second);
    EXITFUNC_runall();
    // Third ran before first, and the removed second left no "b".
    EXPECT_EQ(g_order, "ca");
    EXITFUNC_runall(); // slots were emptied
    EXPECT_EQ(g_order, "ca");
}
