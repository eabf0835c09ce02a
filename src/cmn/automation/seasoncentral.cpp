#include "cmn/automation/seasoncentral.h"

std::int32_t g_SelectedGameIndex = 0;
