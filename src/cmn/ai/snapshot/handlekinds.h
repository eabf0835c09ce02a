// The handle kinds the snapshot walks the match's field tables with.
#pragma once

// Installs the handle kinds of the match (the team objects, the actor and
// skater records, the line-ups and the AI objects) and the
// AI's handle resolver.
void FIELDTABLE_InstallHandleKinds();
