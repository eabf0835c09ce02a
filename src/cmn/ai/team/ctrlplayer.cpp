#include "cmn/ai/team/ctrlplayer.h"

void CONTROL_UpdatePlayer(CAIObject*) {}
