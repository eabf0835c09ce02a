/*
 * Fills the table of OpenGL pointers by expanding the header's list into one lookup and one null
 * check per entry.
 */
#include "sys/gl_functions.h"

namespace sys {

bool GlFunctions::Load(void* (*lookup)(const char* name), const char** missing) {
// The two literals join, so Finish is looked up as "glFinish"; *missing is written only on
// failure.
#define HOCKEY_GL_LOAD(type, name)                                                                 \
    name = reinterpret_cast<type>(lookup("gl" #name));                                             \
    if (!name) {                                                                                   \
        *missing = "gl" #name;                                                                     \
        return false;                                                                              \
    }
    HOCKEY_GL_FUNCTIONS(HOCKEY_GL_LOAD)
#undef HOCKEY_GL_LOAD
    return true;
}

} // namespace sys
