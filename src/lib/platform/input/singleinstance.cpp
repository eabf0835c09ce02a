/*
 * Claims an instance name and, when another instance already holds it, sends that one a request
 * which its on_request passes to the installed raise hook.
 */
#include "lib/platform/input/singleinstance.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "sys/instance.h"

#include <atomic>
#include <cstring>

namespace {

// Atomic because the hook is installed on one thread and read on the listener thread.
std::atomic<SingleInstanceRaiseFn> g_raise{nullptr};
char g_name[65];

void on_request() {
    if (SingleInstanceRaiseFn raise = g_raise.load())
        raise();
}

} // namespace

bool SINGLEINSTANCE_check(const char* name, bool exit_when_running) {
    if (!sys::instance_name_valid(name)) {
        PRINT(PRINT_ALERT, "SINGLEINSTANCE_check - unusable name.\n");
        return true;
    }
    // Only the first valid name is kept. At most 64 characters are copied, so the last of the 65
    // bytes stays zero and ends the string.
    if (!g_name[0])
        std::strncpy(g_name, name, sizeof g_name - 1);
    switch (sys::instance_claim(name, on_request)) {
    case sys::InstanceClaim::First:
        EXITFUNC_add(sys::instance_release);
        return true;
    case sys::InstanceClaim::Failed:
        PRINT(PRINT_ALERT, "SINGLEINSTANCE_check - cannot take the instance lock of %s.\n", name);
        return true;
    case sys::InstanceClaim::Running:
        break;
    }
    sys::instance_request(name);
    if (exit_when_running)
        EXITFUNC_exit();
    return false;
}

void SINGLEINSTANCE_setraisehook(SingleInstanceRaiseFn hook) {
    g_raise = hook;
}

const char* SINGLEINSTANCE_name() {
    return g_name;
}
