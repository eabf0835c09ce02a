// The ice spray and scratches of the skaters. Made by the render start-up;
// it draws nothing until its effects are built.
#pragma once

#include "lib/zqgl/render_obj.h"

class CHRSpray : public CRenderObj {};

void SPRAY_Create();
void SPRAY_Destroy();
CHRSpray* SPRAY_Get();
