// Whole-file exclusive locks (flock) owned by an open file, not by the
// process: two opens in one process exclude each other like two processes
// do, and the lock ends when the last descriptor of that open file closes.
#pragma once

namespace sys {

// False when another open file holds the lock (errno EWOULDBLOCK) or the lock
// cannot be taken.
bool file_trylock(int fd);

} // namespace sys
