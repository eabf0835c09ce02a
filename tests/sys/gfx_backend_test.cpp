/*
 * Checks that HOCKEY_GFX overrides the default backend, and that the factory builds the null
 * system. Each override is asked with the other backend as default, so the answer can only come
 * from the variable.
 */
#include "sys/gfx_backend.h"
#include "sys/gfx_null.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sys;

TEST(GfxBackend, EnvironmentOverridesTheDefault) {
    unsetenv("HOCKEY_GFX");
    EXPECT_EQ(GfxBackendFromEnvironment(GfxBackend::OpenGL), GfxBackend::OpenGL);
    setenv("HOCKEY_GFX", "null", 1);
    EXPECT_EQ(GfxBackendFromEnvironment(GfxBackend::OpenGL), GfxBackend::Null);
    setenv("HOCKEY_GFX", "gl", 1);
    EXPECT_EQ(GfxBackendFromEnvironment(GfxBackend::Null), GfxBackend::OpenGL);
    setenv("HOCKEY_GFX", "vulkan", 1);
    // An unknown name leaves the caller's default in place.
    EXPECT_EQ(GfxBackendFromEnvironment(GfxBackend::Null), GfxBackend::Null);
    unsetenv("HOCKEY_GFX");

    std::string error;
    std::unique_ptr<GfxSystem> null = CreateGfxSystem(GfxBackend::Null, &error);
    ASSERT_NE(null, nullptr);
    // Settles the real type first, since the static_cast below relies on it.
    ASSERT_NE(dynamic_cast<NullGfxSystem*>(null.get()), nullptr);
    // A program's null system keeps no call log: a whole match would fill memory.
    EXPECT_FALSE(static_cast<NullGfxSystem*>(null.get())->keepLog);
}
