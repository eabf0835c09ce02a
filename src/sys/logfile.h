// The log file of the print devices: one writer at a time.
#pragma once

#include <cstddef>

namespace sys {

// Creates or truncates path for reading and writing, held with an exclusive
// lock so that a second writer is refused instead of interleaving. -1 on
// failure.
int logfile_open(const char* path);
// True when all of the bytes were written.
bool logfile_write(int fd, const void* data, std::size_t size);
void logfile_close(int fd);

} // namespace sys
