/*
 * Keeps one error code per thread, zero until that thread sets one.
 */
#include "sys/lasterror.h"

namespace sys {

namespace {
thread_local int t_lasterror = 0;
} // namespace

int lasterror() {
    return t_lasterror;
}
void setlasterror(int code) {
    t_lasterror = code;
}

} // namespace sys
