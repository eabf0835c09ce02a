/*
 * Sets and fetches the working directory through the sys layer, reporting each failure and
 * returning false.
 */
#include "lib/platform/files/osfile.h"

#include "lib/platform/core/print.h"
#include "sys/path.h"

#include <cstring>
#include <string>

bool setdirectory(const char* path) {
    if (!sys::set_directory(path)) {
        REPORT_error("setdirectory - FAILED ON '%s'\n", path);
        return false;
    }
    return true;
}

bool getdirectory(char out[512]) {
    std::string dir;
    // 511 characters plus the terminator fill out exactly; a longer path is refused, not cut, and
    // out becomes empty.
    if (!sys::get_directory(dir) || dir.size() > 511) {
        REPORT_error("getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%d CHAR).\n",
                     static_cast<int>(dir.size()));
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return true;
}
