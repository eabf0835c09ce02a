// The state visitor lives in the platform.
#pragma once

#include "cmn/ai/snapshot/fieldtable.h"
#include "lib/platform/core/statevisitor.h"
