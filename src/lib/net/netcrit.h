// The SDK's locks: re-entrant for the owning thread, with a try that never
// waits. A null lock argument means the one global SDK lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct NetCrit {
    std::atomic<std::uint32_t> owner{0}; // thread id of the owner, 0 when free
    std::int32_t depth = 0;              // nesting of the owner
    std::atomic<std::uint32_t> busy{0};  // set while owned or being taken
    std::mutex section;
};

void NETCRIT_init(NetCrit* lock);
void NETCRIT_kill(NetCrit* lock);
// 1 entered, 0 busy.
int NETCRIT_try(NetCrit* lock);
void NETCRIT_enter(NetCrit* lock);
void NETCRIT_leave(NetCrit* lock);

// Scoped hold of a lock.
class NetCritHold {
public:
    explicit NetCritHold(NetCrit* lock) : lock_(lock) { NETCRIT_enter(lock_); }
    ~NetCritHold() { NETCRIT_leave(lock_); }
    NetCritHold(const NetCritHold&) = delete;
    NetCritHold& operator=(const NetCritHold&) = delete;

private:
    NetCrit* lock_;
};
