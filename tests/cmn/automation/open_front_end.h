// The front end opened over scripted pages as the program starts it: the
// root control object made, and the page's event table handed to it.
#pragma once

#include "cmn/automation/control.h"
#include "cmn/shell/fehost.h"
#include "sys/automation.h"
#include "sys/browser_host.h"

#include <gtest/gtest.h>

// Call through ASSERT_NO_FATAL_FAILURE.
inline void OpenScriptedFrontEnd(sys::ScriptedBrowserHost& pages, sys::IDispatch* events) {
    pages.pagesLoad = false;
    sys::set_browser_host(&pages);
    FEHOST_SetControlMaker(CZRVControlObject::Create);
    ASSERT_TRUE(FEHOST_CreateHost());
    FEHOST_GetHost()->OpenFrontEnd(true);
    ASSERT_NE(pages.root(), nullptr);
    sys::Variant arg = sys::Variant::Object(events);
    ASSERT_EQ(
        sys::dispatch_call(pages.root(), "SetLocalEventTable", sys::InvokeKind::Method, &arg, 1),
        sys::S_OK);
}
