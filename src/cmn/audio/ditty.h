// Arena ditties and speech ducking.
#pragma once

// Loads the ditty tables; false when they cannot be read.
bool DITTY_Init();
void DITTY_Shutdown();
bool DITTY_Ready();
// Arms and disarms the ducking of music under speech.
void DUCK_Enable();
void DUCK_Disable();
bool DUCK_IsEnabled();
