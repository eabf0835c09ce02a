/*
 * Wraps a recursive pthread mutex: the owning thread may enter again and must leave once per
 * enter; another thread gets in only after the last leave.
 */
#include "lib/platform/threads/critsec.h"

void CRITSEC_init(CritSec* lock) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lock->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    lock->tag = 0;
}

void CRITSEC_delete(CritSec* lock) {
    pthread_mutex_destroy(&lock->mutex);
    lock->tag = CRITSEC_DELETED;
}

void CRITSEC_enter(CritSec* lock) {
    pthread_mutex_lock(&lock->mutex);
}

void CRITSEC_leave(CritSec* lock) {
    pthread_mutex_unlock(&lock->mutex);
}
