// Inside the layer: what the render states, the registers and the object
// linking share.
#pragma once

#include "lib/platform/memory/arena.h"

// Every colour slot keeps its top colour as its only entry, not applied.
void RENDER_CollapseColourStacks();
// Prints a diagnostic through the layer's allocator.
void RENDER_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The shared immediate state back to its defaults.
void RENDER_ResetImmediateState();
// Every render state to depth 1 with its default applied.
void RENDER_ApplyStateDefaults();
// Addresses of the fixed-z value and the reflection parameters; 0 before the
// registers exist.
Addr32 RENDER_FixedZAddress();
Addr32 RENDER_ReflectionAddress();
