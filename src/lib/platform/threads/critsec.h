// Critical sections: recursive locks for the owning thread.
#pragma once

#include <pthread.h>

#include <cstdint>

// Written into the tag word by CRITSEC_delete.
constexpr std::uint32_t CRITSEC_DELETED = 0x6D757446;

struct CritSec {
    std::uint32_t tag; // 0 while usable, CRITSEC_DELETED after CRITSEC_delete
    pthread_mutex_t mutex;
};

void CRITSEC_init(CritSec* lock);
void CRITSEC_delete(CritSec* lock);
void CRITSEC_enter(CritSec* lock);
void CRITSEC_leave(CritSec* lock);
