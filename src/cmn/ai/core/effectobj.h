// Effect objects: timed effects the coach and the match start, stepped once
// per tick after the motion step.
#pragma once

// Steps every live effect object; none exists until they land.
void EFFECTOBJ_StepAll();
