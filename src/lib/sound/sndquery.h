// The sound library's mode query, for callers that need only that.
#pragma once

#include "lib/sound/snd.h"
