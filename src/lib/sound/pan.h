// The speaker gain tables of the current speaker layout.
#pragma once

// Builds the tables; 0, or -9 when there is no room.
int PAN_buildtables();
void PAN_freetables();
bool PAN_tablesbuilt();
