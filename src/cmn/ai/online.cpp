/*
 * Holds the installed session by pointer, falling back to a static offline default.
 */
#include "cmn/ai/online.h"

namespace {
MatchOnline gDefault;
MatchOnline* gOnline = &gDefault;
} // namespace

MatchOnline& MATCH_Online() {
    return *gOnline;
}

void MATCH_SetOnline(MatchOnline* online) {
    gOnline = online ? online : &gDefault;
}
