// The outcome of the match played on the ice as its executor hands it on:
// at the match's end (a new match, not a resumed save or highlight) the
// active executor is given this result, which the league's recording, the
// game reporter and the pages then read.
#pragma once

// Takes the match's end figures (period, extra time, whether the online
// opponent left) and hands the result to the active executor; nothing
// without one.
void ENGINE_RecordMatchResult();
