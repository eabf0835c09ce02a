// Person control: a controller's frame input reaching the player it drives.
#pragma once

// Once per frame in live play and in the replay branch; nothing is read
// until person control lands.
void CONTROL_FrameInput();
