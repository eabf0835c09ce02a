#include "cmn/shell/fehost.h"

#include "cmn/shell/settings.h"
#include "lib/platform/print.h"
#include "lib/platform/synctask.h"
#include "lib/platform/taskscheduler.h"
#include "lib/platform/thread.h"
#include "sys/browser_host.h"

namespace {
CFrontEndHost* gHost = nullptr;
}

bool SHELL_CreateFrontEndHost() {
    if (gHost)
        return false;
    gHost = new CFrontEndHost;
    return true;
}

void SHELL_DestroyFrontEndHost() {
    delete gHost;
    gHost = nullptr;
}

CFrontEndHost* SHELL_FrontEndHost() {
    return gHost;
}

int SHELL_RunFrontEndSession(bool first) {
    sys::IBrowserHost* browser = sys::browser_host();
    if (!browser || !gHost) {
        REPORT_error("SHELL_RunFrontEndSession - no browser host to show the front end\n");
        return 0;
    }
    gHost->m_state = 1;
    gHost->m_matchFrames = 0;
    const ShellSettings* settings = SHELL_Settings();
    if (!browser->Open(first ? settings->titleUrl : settings->returnUrl)) {
        REPORT_error("SHELL_RunFrontEndSession - the browser host cannot show the front end\n");
        return 0;
    }
    gHost->m_state = 2;
    while (gHost->m_state == 2) {
        SYNCTASK_service(0);
        if (CTaskScheduler* scheduler = CTaskScheduler::Get())
            scheduler->Run();
        sys::BrowserRequest request = browser->Poll();
        if (request.kind == sys::BrowserRequest::StartMatch) {
            gHost->m_matchFrames = request.frames;
            gHost->m_state = 3;
        } else if (request.kind == sys::BrowserRequest::Quit) {
            gHost->m_state = 5;
        } else {
            THREAD_sleep(10);
        }
    }
    browser->Close();
    return gHost->m_state == 3 ? 1 : 0;
}
