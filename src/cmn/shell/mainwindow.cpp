/*
 * Polls for the window, servicing tasks and sleeping 10 ms between checks.
 */
#include "cmn/shell/mainwindow.h"

#include "lib/platform/input/window.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/thread.h"

void WaitForMainWindow() {
    while (!WINDOW_exists()) {
        SYNCTASK_service(0);
        THREAD_sleep(10);
    }
}
