// The body-check update of an actor whose check runs; it comes with the
// body checks.
#pragma once

class CAIObject;

void CCHECK_Step(CAIObject* actor);

// Check data at gameplay start: the two-player move sets first; the check
// tables from their files come with the body checks.
void CCHECK_LoadData();
// Its counterpart at teardown, beginning with the move sets.
void CCHECK_ReleaseData();
