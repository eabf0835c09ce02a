/*
 * Keeps up to two pictures of browser windows as textures, and paces and draws them while a match
 * loads. A single global instance carries all the state; Create makes it and registers the Task
 * job, whose ticks drive the timing. MakeTexture fills the slots, either directly or through
 * CaptureWindow, and Start then arms the clock. RequestSwitch and RequestFinish merely leave
 * flags, which Tick acts on once the current picture's time is up, so callers must poll for the
 * result.
 */
#include "cmn/fe/snapshot.h"

#include "cmn/fe/loadbar.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "sys/browser_host.h"

#include <cstring>
#include <new>

namespace {
CWindowSnapshot* g_snapshot = nullptr;
// The pictures live through the whole load: keep them out of the way of the
// match's own blocks.
constexpr std::uint32_t kTopOfHeap = 0x100;
} // namespace

bool CWindowSnapshot::Create() {
    if (g_snapshot != nullptr)
        return false;
    g_snapshot = new (std::nothrow) CWindowSnapshot;
    if (g_snapshot != nullptr)
        SYNCTASK_add(Task, 30, 30);
    return true;
}

void CWindowSnapshot::Destroy() {
    if (g_snapshot == nullptr)
        return;
    // The job is removed before the object it ticks is deleted.
    SYNCTASK_remove(Task);
    delete g_snapshot;
    g_snapshot = nullptr;
}

CWindowSnapshot* CWindowSnapshot::Get() {
    return g_snapshot;
}

CWindowSnapshot::~CWindowSnapshot() {
    for (CTexture*& p : picture_) {
        delete p;
        p = nullptr;
    }
}

bool CWindowSnapshot::MakeTexture(int slot, const void* pixels, int width, int height,
                                  int desktopBits) {
    // The upper limits keep the copy inside the square image and the texture fractions in Draw at
    // 1 or below.
    if (slot < 0 || slot > 1 || pixels == nullptr || width < 1 || height < 1 ||
        width > kPictureSize || height > kPictureSize)
        return false;
    const bool sixteen = desktopBits == 16;
    SHAPE* image =
        SHAPE_create(kPictureSize, kPictureSize, sixteen ? 1555 : 32, 0, 0, kTopOfHeap, 0, 0);
    if (image == nullptr)
        return false;
    const int pixelBytes = sixteen ? 2 : 4;
    std::uint8_t* out = SHAPE_pixels(image);
    // Zeroing matters because the bitmap usually covers just the top-left part of the square; the
    // rest would hold stray memory.
    std::memset(out, 0, std::size_t(kPictureSize) * kPictureSize * pixelBytes);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    // Source rows are padded to 4 bytes: 3 pixels of 16 bits take 6 bytes, and (6 + 3) rounded
    // down to a multiple of 4 gives 8.
    const std::size_t rowBytes = (std::size_t(width) * pixelBytes + 3) & ~std::size_t(3);
    if (desktopBits == 32 || sixteen) {
        for (int y = 0; y < height; ++y) {
            // Bitmap rows run bottom-up; the picture stands upright.
            const std::uint8_t* row = in + std::size_t(height - 1 - y) * rowBytes;
            std::uint8_t* dst = out + std::size_t(y) * kPictureSize * pixelBytes;
            if (sixteen) {
                std::memcpy(dst, row, std::size_t(width) * 2);
            } else {
                // The fourth byte of a source pixel is not a usable alpha, so it is forced to
                // opaque: 0x00123456 becomes 0xFF123456.
                for (int x = 0; x < width; ++x)
                    LE_store32(dst + x * 4, LE_load32(row + x * 4) | 0xFF000000u);
            }
        }
    }
    CTexture* texture = new CTexture;
    if (texture == nullptr) {
        SHAPE_free(image);
        return false;
    }
    texture->InitSubRect(image, "BACKGROUND", 0, 0, kPictureSize, kPictureSize, true);
    // The old picture goes only now that its replacement exists, so any earlier failure leaves the
    // slot's picture and size as they were.
    delete picture_[slot];
    picture_[slot] = texture;
    size_[slot][0] = float(width);
    size_[slot][1] = float(height);
    return true;
}

bool CWindowSnapshot::CaptureWindow(int slot, sys::WindowId window) {
    sys::IBrowserHost* host = sys::browser_host();
    sys::WindowPicture picture;
    if (host == nullptr || window == 0 || !host->CaptureWindow(window, &picture))
        return false;
    const std::size_t rowBytes = std::size_t(picture.width) * 4;
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() < rowBytes * std::size_t(picture.height))
        return false;
    return MakeTexture(slot, picture.pixels.data(), picture.width, picture.height, 32);
}

std::int32_t CWindowSnapshot::threeSeconds() const {
    return 3 * TIMER_getfrequency();
}

void CWindowSnapshot::Start() {
    current_ = 0;
    finishRequested_ = 0;
    switchRequested_ = 0;
    done_ = 0;
    active_ = 1;
    // Until this call active_ is 0 and Tick does nothing, whatever has been requested.
    nextDue_ = TIMER_getcount() + threeSeconds();
}

// The flag returned is the one Tick last set, so the loading code calls this repeatedly until it
// gives true.
bool CWindowSnapshot::RequestFinish() {
    finishRequested_ = 1;
    return done_ != 0;
}

const SHAPE* CWindowSnapshot::Picture(int slot) const {
    CTexture* texture = PictureTexture(slot);
    return texture != nullptr ? texture->GetShape() : nullptr;
}
CTexture* CWindowSnapshot::PictureTexture(int slot) const {
    return slot == 0 || slot == 1 ? picture_[slot] : nullptr;
}
float CWindowSnapshot::PictureWidth(int slot) const {
    return slot == 0 || slot == 1 ? size_[slot][0] : 0.0f;
}
float CWindowSnapshot::PictureHeight(int slot) const {
    return slot == 0 || slot == 1 ? size_[slot][1] : 0.0f;
}

std::int32_t CWindowSnapshot::Task(std::int32_t, std::int32_t) {
    if (g_snapshot != nullptr)
        g_snapshot->Tick();
    return 0;
}

void CWindowSnapshot::Tick() {
    const std::int32_t now = TIMER_getcount();
    // The due tick itself still waits: with nextDue_ at 300, the first tick that passes is 301.
    if (!active_ || done_ || now - nextDue_ <= 0)
        return;
    // A finish is seen before a switch: a load done within the first three
    // seconds never shows the second picture.
    if (finishRequested_) {
        done_ = 1;
    } else if (switchRequested_ && current_ < 1) {
        // The new due time also holds back a finish, so the second picture gets its own three
        // seconds. With current_ at 1, further switch requests have no effect.
        ++current_;
        nextDue_ = now + threeSeconds();
        switchRequested_ = 0;
        CLoadBarCircle::SetPlacement(&kLoadBarSecondPlacement);
    }
}

void CWindowSnapshot::Draw() {
    constexpr int kStateViewPortMode = 4;
    CTexture* texture = PictureTexture(current_);
    if (texture == nullptr)
        return;
    // The push comes after the early return above, so it is matched by the pop in every case.
    RENDERSTATE_Push(kStateViewPortMode, 2);
    const float w = CRender::GetScreenWidth();
    const float h = CRender::GetScreenHeight();
    const RenderPoint points[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    // Just the filled part of the square is stretched over the screen: a 640 x 480 picture gives u
    // = 0.625 and v = 0.46875.
    const float u = size_[current_][0] / kPictureSize;
    const float v = size_[current_][1] / kPictureSize;
    const RenderTexCoord uvs[4] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    const std::uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    CRender::DrawTexturedQuad(points, uvs, white, texture, nullptr);
    RENDERSTATE_Pop(kStateViewPortMode);
}

FrontEndCapture& CWindowSnapshot::LoadingPagesCapture() {
    class Capture final : public FrontEndCapture {
    public:
        void Begin() override { CWindowSnapshot::Create(); }
        void CaptureWindow(int slot, sys::WindowId window) override {
            // The snapshot is looked up at each call because the static object outlives it;
            // without one the capture is dropped.
            if (CWindowSnapshot* snapshot = CWindowSnapshot::Get())
                snapshot->CaptureWindow(slot, window);
        }
    };
    static Capture capture;
    return capture;
}
