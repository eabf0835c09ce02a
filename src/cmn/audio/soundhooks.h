// The game audio's hooks on animation, script and object sound events.
#pragma once

void AUDIO_InstallEventHooks();
void AUDIO_RemoveEventHooks();
bool AUDIO_EventHooksInstalled();
