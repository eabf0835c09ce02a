// Stencil marks: every pixel drawn between the begin and the end of a mark
// is drawn at most once per reference value.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/zqgl/device.h"

namespace {

// 1-255: a cleared stencil buffer (0) never matches.
std::uint8_t gStencilRef = 1;

// Compare and operation codes of the device.
constexpr std::uint32_t kCmpNotEqual = 6;
constexpr std::uint32_t kOpKeep = 1;
constexpr std::uint32_t kOpReplace = 3;

bool hasStencil() {
    ZQGL::Device* context = CRender::GetContext();
    return context != nullptr && context->GetStencilBits() != 0;
}

} // namespace

std::uint8_t CRender::NextStencilReference() {
    if (!hasStencil())
        return gStencilRef;
    gStencilRef = gStencilRef == 255 ? 1 : std::uint8_t(gStencilRef + 1);
    GetContext()->SetStencilRef(gStencilRef);
    GetContext()->SetStencilMask(255);
    return gStencilRef;
}

void CRender::BeginStencilMark() {
    RENDERSTATE_Push(0, 0);
    if (ZQGL::Device* context = GetContext()) {
        context->SetStencilFunc(kCmpNotEqual);
        context->SetStencilFail(kOpKeep);
        context->SetStencilZFail(kOpKeep);
        context->SetStencilPass(kOpReplace);
        context->SetStencilRef(gStencilRef);
        context->SetStencilMask(255);
        context->SetStencilEnable(true);
    }
}

void CRender::EndStencilMark() {
    if (ZQGL::Device* context = GetContext())
        context->SetStencilEnable(false);
    RENDERSTATE_Pop(0);
}

void CRender::BeginStencilMarkIfAvailable() {
    if (hasStencil())
        BeginStencilMark();
}

void CRender::EndStencilMarkIfAvailable() {
    if (hasStencil())
        EndStencilMark();
}
