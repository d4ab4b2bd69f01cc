// Feature toggles: optional modes the player switches on and off, one bit each (0 to 14).
#pragma once

bool CHEAT_IsOn(int n);
void CHEAT_Enable(int n);
void CHEAT_Disable(int n);
