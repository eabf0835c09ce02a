// The controlled-player input step. The pad decoding comes with the
// controlled-player commands; until then no input is decoded.
#pragma once

class CAIObject;

void CONTROL_UpdatePlayer(CAIObject* actor);
