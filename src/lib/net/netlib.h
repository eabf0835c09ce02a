// The SDK's base: its idle thread with the registry of idle callbacks, the
// millisecond tick and small string routines.
#pragma once

#include <cstdint>

using NetIdleFn = void (*)(void* context);

constexpr int NETIDLE_SLOTS = 32;

// Starts the idle thread (unless turned off) and clears the registry.
void NETLIB_create();
// Stops the idle thread and waits until it has left its loop.
void NETLIB_destroy();
// Whether NETLIB_create starts the idle thread (default on). Tests turn it
// off and run the passes themselves with NETIDLE_call.
void NETLIB_setidlethread(bool on);

// Appends an entry; null callback or context is ignored. 0 on success, -1
// when the 32 entries are in use (the entry is refused).
int NETIDLE_add(NetIdleFn callback, void* context);
// Clears the first entry with both values (reclaimed by the next pass).
void NETIDLE_del(NetIdleFn callback, void* context);
// Returns once any running idle pass has finished.
void NETIDLE_wait();
// One idle pass; returns at once when another pass is running.
void NETIDLE_call();

// Milliseconds of the monotonic clock as a wrapping 32-bit count.
std::uint32_t NET_tick();
// Compares at most n characters; n < 0 compares up to the NUL of a.
int NET_strncmp(const char* a, const char* b, int n);
// Case-insensitive for A-Z only.
int NET_stricmp(const char* a, const char* b);
