// The online session's part of a match's start: the last init step.
#pragma once

// With an active session whose game reporter this machine hosts, the
// reporter starts reporting the running score; without a session nothing.
void ONLINE_InitLoopComms();
