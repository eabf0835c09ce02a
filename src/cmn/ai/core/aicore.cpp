#include "cmn/ai/core/aicore.h"

void AI_AdvancePenaltyQueue(int) {}
