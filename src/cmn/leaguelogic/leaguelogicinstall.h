// Installs the league logic that the season types ask for (schedule brain,
// game context, awards, computer trades); once at start-up.
#pragma once

void LEAGUELOGIC_Install();
