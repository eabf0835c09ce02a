// The single-instance test of the process entry.
#pragma once

// True for the first instance of name. A later instance asks the first to
// bring its window to the front, then ends through EXITFUNC_exit when
// exit_when_running is set, or returns false. A name that cannot be checked
// (see sys::instance_name_valid) is reported on the alert channel and
// counts as first, so the program still starts.
bool SINGLEINSTANCE_check(const char* name, bool exit_when_running);

// The window services install this to raise the main window when a later
// instance asks. It runs on the listener thread, not the main thread, and
// must not wait for the main thread (the exit functions join that thread).
using SingleInstanceRaiseFn = void (*)();
void SINGLEINSTANCE_setraisehook(SingleInstanceRaiseFn hook);

// The name of the first check: the main window's class name and title. Empty
// before any check.
const char* SINGLEINSTANCE_name();
