// The scene's script-driven transforms that the frame loop's trajectory
// passes reach: the scripted lights' records, each with the object the
// light hands back to when a script lets go of it.
#pragma once

class CTrajectory;

constexpr int RENDER_SCRIPTED_LIGHTS = 5;

// The record of scripted light i (0-4), null outside.
CTrajectory* RENDER_GetGroupTrajA(int i);
// Its hand-back object, null outside.
CTrajectory* RENDER_GetGroupTrajB(int i);
