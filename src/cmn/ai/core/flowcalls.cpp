/*
 * Keeps one unowned flow pointer that is never null, so callers need no check.
 */
#include "cmn/ai/core/flowcalls.h"

namespace {
AIMatchFlow s_default;
AIMatchFlow* s_flow = &s_default;
} // namespace

AIMatchFlow& AI_MatchFlow() {
    return *s_flow;
}

void AI_SetMatchFlow(AIMatchFlow* flow) {
    s_flow = flow ? flow : &s_default;
}
