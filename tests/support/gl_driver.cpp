#include "gl_driver.h"

#include <cstdlib>

#if defined(HOCKEY_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

void UseHeadlessVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

void IgnoreGlDriverAllocations(bool ignore) {
#if defined(HOCKEY_ASAN)
    if (ignore)
        __lsan_disable();
    else
        __lsan_enable();
#else
    (void)ignore;
#endif
}
