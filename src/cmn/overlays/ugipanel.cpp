#include "cmn/overlays/ugipanel.h"

namespace {
UGIPanel gPanel;
}

UGIPanel* UGIMAN_GetActiveMenu() {
    return gPanel.open ? &gPanel : nullptr;
}

UGIPanel* UGI_GetPanel() {
    return &gPanel;
}

void UGI_SetOpen(bool open) {
    gPanel.open = open ? 1 : 0;
}
