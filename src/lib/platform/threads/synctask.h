// Cooperative periodic tasks: callbacks that every waiting loop runs when
// their time has come, on the thread that services them (the main thread).
#pragma once

#include <cstdint>

// callback(argument of SYNCTASK_service, ticks late) -> bits ORed into the service result
using SyncTaskFn = std::int32_t (*)(std::int32_t argument, std::int32_t lateness);

constexpr int SYNCTASK_SLOTS = 16;

// Registers fn, or updates its slot. period -1 runs on every service call,
// 0 at most once per tick; the first run is due delay ticks from now.
void SYNCTASK_add(SyncTaskFn fn, std::int32_t period, std::int32_t delay);
void SYNCTASK_remove(SyncTaskFn fn);
std::int32_t SYNCTASK_service(std::int32_t argument);
