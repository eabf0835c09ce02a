// Person control: a controller's frame input reaching the player it drives.
#pragma once

// Once per frame in live play and in the replay branch; nothing is read
// until person control lands.
void CONTROL_FrameInput();

class CAIObject;
// The deke's hold on a person's player ends: his deke flag is cleared.
void CONTROL_ClearDekeControl(CAIObject* actor);
