// What the in-game menus ask of an online match, answered by the session:
// the pause flow's proposals and chat notices, the lost connection, and the
// pause panel's chat window. The menus sit below the session and keep
// "not networked" answers of their own until these are installed.
#pragma once

// Installed while an online match runs; Remove puts the menus' defaults back.
void ONLINE_InstallMenuLink();
void ONLINE_RemoveMenuLink();

// Bit 3 of the online state: the match is a game of the online service.
constexpr unsigned ZRVONLINE_SERVICEGAME = 8;
