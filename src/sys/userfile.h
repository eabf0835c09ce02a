// The user's own files (settings, profiles, saves, logs) read and written
// whole. Reads take only regular files, so a FIFO or a device planted in a
// file's place can neither hang nor feed the program. Writes go to a new file
// beside the target that is synced and renamed over it, then the folder is
// synced: a crash or a failed write leaves the old file whole.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

enum class UserFileRead {
    Ok,
    Missing, // the file does not exist (the only failure that means "empty")
    Failed,  // exists but cannot be read: not a regular file, too large, I/O
};

// Reads the file at a disk path into out (cleared first); a file of more than
// limit bytes fails. The errno of a failure is left in lasterror().
UserFileRead userfile_read(const char* path, std::string* out, std::size_t limit);

enum class UserFileMode {
    Private, // the file ends up 0600, whatever it was
    Keep,    // the old file's permissions, 0644 for a new file
};

// Replaces the file at a disk path by size bytes of data. The temporary file
// is created exclusively (never through a link, never reusing a file) with
// mode 0600 in the target's folder. A target that exists and is neither a
// regular file nor a link is refused (a link is replaced, never followed).
// False when any step fails, with the errno in lasterror(); the old file and
// no temporary remain then, except when only the last step, syncing the
// folder, fails: the new file is in place but may not outlive a crash.
bool userfile_replace(const char* path, const void* data, std::size_t size, UserFileMode mode);

} // namespace sys
