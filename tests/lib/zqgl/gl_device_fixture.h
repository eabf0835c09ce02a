// The graphics library started on the OpenGL backend, headless (SDL's
// offscreen driver): skipped only where the machine has no OpenGL 3.3.
#pragma once

#include "lib/zqgl/device.h"
#include "lib/zqgl/device_record.h"
#include "support/gl_driver.h"
#include "support/zqgl_fixture.h"
#include "sys/gfx_gl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The whole start-up on the OpenGL backend, headless: probe device, windowed
// mode set, frames.
class DeviceOnOpenGL : public ZqglFixture {
protected:
    ZQGL::DeviceRecord* record = nullptr;

    void SetUp() override {
        ZqglFixture::SetUp();
        UseHeadlessVideo();
        IgnoreGlDriverAllocations(true);
        ZQGL::ResetDeviceModule();
        std::string error;
        auto gl = sys::GlGfxSystem::Create(&error);
        if (!gl)
            GTEST_SKIP() << "no SDL video: " << error;
        // Skip only when this machine has no OpenGL 3.3 at all.
        gl->Windows().RegisterClass("probe");
        sys::WindowId w =
            gl->Windows().Create("probe", "probe", sys::WindowKind::Hidden, 0, 0, 8, 8);
        sys::GfxPresentParameters pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 8;
        pp.BackBufferFormat = sys::gfx::FMT_X8R8G8B8;
        pp.Windowed = 1;
        sys::GfxDevice* probe = nullptr;
        if (!w || gl->CreateDevice(0, sys::gfx::DEVTYPE_HAL, w, 0, &pp, &probe) < 0)
            GTEST_SKIP() << "no OpenGL device: " << gl->LastError();
        probe->Release();
        gl->Windows().Destroy(w);
        gl->Windows().UnregisterClass("probe");
        ZQGL::InstallGfxSystem(std::move(gl));
        record = new ZQGL::DeviceRecord();
    }
    void TearDown() override {
        ZQGL::ShutdownDevice();
        ZQGL::ResetDeviceModule();
        delete record;
        IgnoreGlDriverAllocations(false);
        ZqglFixture::TearDown();
    }
};

// Shader function tokens carrying GLSL: version, one comment, end.
inline std::vector<std::uint32_t> ShaderTokens(std::uint32_t version, const std::string& glsl) {
    std::string payload = std::string("GLSL330", 8) + glsl;
    payload.resize((payload.size() + 1 + 3) / 4 * 4, '\0');
    std::vector<std::uint32_t> tokens = {version, 0xFFFEu | std::uint32_t(payload.size() / 4)
                                                                << 16};
    std::size_t at = tokens.size();
    tokens.resize(at + payload.size() / 4);
    std::memcpy(&tokens[at], payload.data(), payload.size());
    tokens.push_back(0x0000FFFFu);
    return tokens;
}
