/*
 * Takes the lock without waiting: a held lock fails at once.
 */
#include "sys/filelock.h"

#include <sys/file.h>

namespace sys {

bool file_trylock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

} // namespace sys
