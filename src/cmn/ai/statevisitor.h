// The state visitor lives in the platform.
#pragma once

#include "cmn/ai/fieldtable.h"
#include "lib/platform/core/statevisitor.h"
