// Waiting for the shell's main window: loads and the render start-up need
// it, and the window's message pump is a cooperative task, so the wait
// services the tasks while it sleeps.
#pragma once

// Returns once the main window exists.
void WaitForMainWindow();
