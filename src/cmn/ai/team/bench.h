// The bench-door timers; they come with the benches.
#pragma once

void DOORS_Update();
