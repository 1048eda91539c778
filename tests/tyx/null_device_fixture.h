// A null graphics device with the calling thread's GlWrap, drawing "inside a
// frame" into a 1920x1080 frame buffer so that viewport and scissor reach the
// device's call log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/null/null_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"

namespace tyxtest {

class NullDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        device = orm::NullGfxDevice_c::Create();
        ctx = device->GetImmediateContext();
        wrap = tyx::CreateThreadGlWrap();
    }
    void TearDown() override {
        frameBuffer = nullptr;
        tyx::ReleaseThreadGlWrap();
        // The shared specs hold declarations of this device.
        tyx::ReleaseStandardVertexArraySpecs();
        delete device;
    }

    // Opens a frame on a target of the given size and clears the log.
    void BeginFrame(u32 width = 1920, u32 height = 1080) {
        orm::ColourSurfaceDesc_s cd{width, height, 22, 0};
        orm::GfxRef<orm::ColourSurface_c> colour = device->CreateColourSurface(cd);
        frameBuffer = device->CreateFrameBuffer(orm::FrameBufferDesc_s(nullptr, colour.Get()));
        ctx->BeginCommandList(nullptr, nullptr);
        ctx->SetFrameBuffer(frameBuffer.Get());
        Log().clear();
    }
    std::vector<std::string>& Log() { return device->GetNullContext()->Log(); }
    size_t CountOf(const std::string& prefix) { return device->GetNullContext()->CountOf(prefix); }
    // The log lines of state objects reaching the device.
    size_t StateCalls() {
        return CountOf("SetBlendState") + CountOf("SetRasterState") + CountOf("SetDepthStencilState");
    }

    orm::NullGfxDevice_c* device = nullptr;
    orm::GfxContext_c* ctx = nullptr;
    tyx::GlWrap* wrap = nullptr;
    orm::GfxRef<orm::FrameBuffer_c> frameBuffer;
};

}  // namespace tyxtest
