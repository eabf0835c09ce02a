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

// The service pump: 16 slots of callback(context, tick) that every pump
// call runs with the current tick, in slot order; with the rate limit on, at
// most once every 5 ms. The network layer pumps on every idle pass of its
// own; the game registers no service and leaves the limit off.
using NetServiceFn = void (*)(void* context, std::uint32_t tick);
constexpr int NETSERVICE_SLOTS = 16;
// Takes the first free slot: 0, or -1 when all 16 are in use (refused; a
// null callback is refused too).
int NETSERVICE_add(NetServiceFn callback, void* context);
// Frees the slot holding both values.
void NETSERVICE_del(NetServiceFn callback, void* context);
void NETSERVICE_ratelimit(bool on);
// Runs the services; whether they ran (false inside the rate limit).
bool NETSERVICE_pump();

// Milliseconds of the monotonic clock as a wrapping 32-bit count.
std::uint32_t NET_tick();
// Compares at most n characters; n < 0 compares up to the NUL of a.
int NET_strncmp(const char* a, const char* b, int n);
// Case-insensitive for A-Z only.
int NET_stricmp(const char* a, const char* b);
