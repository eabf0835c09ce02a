/*
 * Forwards AI calls to one replaceable sink and drops them otherwise.
 */
#include "cmn/ai/aitrace.h"

namespace {
AITraceSink gSink = nullptr;
} // namespace

void AI_Trace(const char* call, std::int32_t arg) {
    if (gSink)
        gSink(call, arg);
}

void AI_SetTraceSink(AITraceSink sink) {
    gSink = sink;
}
