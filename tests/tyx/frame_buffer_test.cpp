/*
 * Exercises frame buffer objects and offscreen surfaces on the null device. Attachments are
 * gathered by slot and become a device frame buffer only when one is requested after a change. The
 * wrap keeps a bounded stack of bound objects and reference-counts the pushed ones. An offscreen
 * surface bundles a colour texture, optional depth and pixel buffers, and a frame buffer object.
 * Its Begin and End calls bracket drawing into it, saving and then restoring viewport, scissor and
 * capabilities.
 */
#include <gtest/gtest.h>

#include "lib/tyx/frame_buffer_object.h"
#include "lib/tyx/offscreen_surface.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using namespace tyx;
using FrameBufferTest = tyxtest::NullDeviceFixture;

// kAllocRenderTarget gives the texture a colour surface that can be attached.
common::StrongHandle<Texture2DObject> RenderTexture(i32 w, i32 h) {
    return CreateTexture2D(nullptr, w, h, nullptr, kAllocRenderTarget, 1);
}

TEST_F(FrameBufferTest, AttachmentsBuildTheDeviceFrameBufferOnce) {
    common::StrongHandle<FrameBufferObject> fbo(new FrameBufferObject());
    common::StrongHandle<Texture2DObject> colour = RenderTexture(32, 16);
    common::StrongHandle<RenderBufferObject> depth(new RenderBufferObject(nullptr, 37, 32, 16, 0));
    ASSERT_NE(depth->GetSurfacePart(), nullptr);
    // Slot 6 and slot -1 are both rejected.
    EXPECT_FALSE(fbo->AttachColourTexture(6, colour.Get()));
    EXPECT_FALSE(fbo->AttachRenderBuffer(-1, depth.Get()));

    ASSERT_TRUE(fbo->AttachColourTexture(0, colour.Get()));
    // Slot 4 holds the depth attachment, as the built description shows.
    ASSERT_TRUE(fbo->AttachRenderBuffer(4, depth.Get()));
    EXPECT_TRUE(fbo->IsDirty());
    // GetFrameBuffer builds the device object while the object is dirty and then clears the flag.
    // Asking again with no change returns the same object.
    orm::GfxRef<orm::FrameBuffer_c> first = fbo->GetFrameBuffer();
    ASSERT_TRUE(first);
    EXPECT_FALSE(fbo->IsDirty());
    EXPECT_EQ(fbo->GetFrameBuffer().Get(), first.Get());  // built once
    EXPECT_EQ(first->GetDesc().colour[0].Get(), colour->GetColourSurface());
    EXPECT_EQ(first->GetDesc().depth.Get(), depth->GetSurface().Get());
    EXPECT_EQ(fbo->GetAttachments().hasColour, 1);

    // Texture then render buffer at slot 0: only the render buffer, which is
    // no colour surface but counts as colour.
    common::StrongHandle<RenderBufferObject> other(new RenderBufferObject(nullptr, 37, 32, 16, 0));
    // A render buffer on slot 0 replaces the texture there and marks the object dirty, so a new
    // frame buffer is built.
    fbo->AttachRenderBuffer(0, other.Get());
    orm::GfxRef<orm::FrameBuffer_c> second = fbo->GetFrameBuffer();
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->GetDesc().colour[0].Get(), nullptr);
    EXPECT_EQ(fbo->GetAttachments().hasColour, 1);
    EXPECT_EQ(fbo->GetTexture(0).Get(), nullptr);

    // A destroyed attachment drops out at the next build.
    fbo->AttachColourTexture(1, colour.Get());
    // Releasing the test's handles destroys the texture and the depth buffer. SetSurface on slot 2
    // marks the object dirty, so the next build notices that they are gone.
    colour.Release();
    depth.Release();
    fbo->SetSurface(2, nullptr);
    orm::GfxRef<orm::FrameBuffer_c> third = fbo->GetFrameBuffer();
    EXPECT_EQ(third->GetDesc().colour[1].Get(), nullptr);
    EXPECT_EQ(third->GetDesc().depth.Get(), nullptr);
    EXPECT_EQ(fbo->GetTexture(1).Get(), nullptr);
}

TEST_F(FrameBufferTest, TheBindStackRefusesPushesWhenFullAndPopsBelowZero) {
    common::StrongHandle<FrameBufferObject> a(new FrameBufferObject()), b(new FrameBufferObject());
    common::StrongHandle<Texture2DObject> colour = RenderTexture(8, 8);
    a->AttachColourTexture(0, colour.Get());
    wrap->BindFrameBufferObject(a.Get());
    // Binding exposes the object's slot 0 texture, and an empty slot reads as null.
    EXPECT_EQ(wrap->GetBoundColourAttachment(0).Get(), colour.Get());
    EXPECT_EQ(wrap->GetBoundColourAttachment(1).Get(), nullptr);
    ASSERT_TRUE(wrap->PushFrameBufferObject());
    wrap->BindFrameBufferObject(b.Get());
    // The push keeps a reference to a, which raises its count to 2.
    EXPECT_EQ(a->GetRefCount(), 2);
    ASSERT_TRUE(wrap->PopFrameBufferObject());
    EXPECT_EQ(wrap->GetCurrentFrameBufferObject(), a.Get());
    while (wrap->GetFrameBufferBindLevel() < 8) ASSERT_TRUE(wrap->PushFrameBufferObject());
    EXPECT_FALSE(wrap->PushFrameBufferObject());
    while (wrap->GetFrameBufferBindLevel() > 0) ASSERT_TRUE(wrap->PopFrameBufferObject());
    // Pops are refused once the level is 0, and then nothing is current.
    EXPECT_FALSE(wrap->PopFrameBufferObject());
    EXPECT_EQ(wrap->GetCurrentFrameBufferObject(), nullptr);
    // Every pushed reference has been released, which leaves only the test's own.
    EXPECT_EQ(a->GetRefCount(), 1);
    // A binding made at level 0 is not kept on the stack; a push starts afresh.
    wrap->BindFrameBufferObject(a.Get());
    ASSERT_TRUE(wrap->PushFrameBufferObject());
    // Pushing from level 0 adds no reference to a.
    EXPECT_EQ(a->GetRefCount(), 1);
    // The current object is not held: one let go elsewhere reads as none.
    a.Release();
    EXPECT_EQ(wrap->GetCurrentFrameBufferObject(), nullptr);
    wrap->ResetFrameBufferBindings();
    // A reset leaves the stack at level 1, not 0.
    EXPECT_EQ(wrap->GetFrameBufferBindLevel(), 1);
}

TEST_F(FrameBufferTest, OffscreenSurfaces) {
    OffscreenOptions options;
    options.depth = true;
    options.pixelBuffer = true;
    options.renderBufferFlags = 0x10;
    OffscreenSurface surface;
    surface.Create(nullptr, 512, 256, options);
    ASSERT_TRUE(surface.IsCreated());
    // The aspect is width over height: 512 / 256 = 2.
    EXPECT_EQ(surface.GetAspect(), 2.0f);
    common::StrongHandle<TextureObject> colour = surface.GetTexture();
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->GetTexture()->format, 21u);
    ASSERT_NE(surface.GetDepthRenderBuffer(), nullptr);
    EXPECT_EQ(surface.GetDepthRenderBuffer()->GetFlags(), 1u);
    ASSERT_NE(surface.GetPixelBuffer(), nullptr);
    // Four bytes per pixel: 512 * 256 * 4.
    EXPECT_EQ(surface.GetPixelBuffer()->GetSize(), 512u * 256 * 4);

    // Begin with a saved viewport and End.
    BeginFrame(1920, 1080);
    wrap->Viewport(10, 20, 300, 200);
    wrap->Scissor(1, 2, 3, 4);
    wrap->Enable(tyx::kCapBlend);
    // Begin binds the surface's frame buffer and opens a section on the context. It sets viewport
    // and scissor to the surface size and pushes capabilities, which gives level 2.
    surface.Begin(nullptr, 0, 0, true);
    EXPECT_TRUE(surface.IsActive());
    EXPECT_TRUE(ctx->IsSectionOpen());
    EXPECT_EQ(ctx->GetFrameBuffer(), surface.GetFrameBufferObject()->GetFrameBuffer().Get());
    EXPECT_EQ(wrap->GetViewport().width, 512);
    EXPECT_EQ(wrap->GetViewport().height, 256);
    EXPECT_EQ(wrap->GetScissor().width, 512);
    EXPECT_EQ(wrap->GetCapabilityLevel(), 2);
    wrap->Disable(tyx::kCapBlend);
    // End closes the section and pops capabilities, so blend comes back enabled even though it was
    // disabled inside.
    surface.End();
    EXPECT_FALSE(surface.IsActive());
    EXPECT_FALSE(ctx->IsSectionOpen());
    EXPECT_EQ(wrap->GetViewport().x, 10);
    EXPECT_EQ(wrap->GetViewport().height, 200);
    // After End the scissor is 300 wide, the restored viewport's width, not the 3 it was set to.
    EXPECT_EQ(wrap->GetScissor().width, 300);
    EXPECT_EQ(wrap->GetCapabilityLevel(), 1);
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 1);

    // Resize: nothing at the same size; a new size remakes the colour texture
    // and a depth buffer made with the same flags.
    surface.Resize(512, 256);
    EXPECT_EQ(surface.GetTexture().Get(), colour.Get());
    surface.Resize(64, 32);
    EXPECT_NE(surface.GetTexture().Get(), colour.Get());
    EXPECT_EQ(surface.GetTexture()->GetWidth(), 64);
    EXPECT_EQ(surface.GetDepthRenderBuffer()->GetSurfacePart()->width, 64u);
    EXPECT_EQ(surface.GetDepthRenderBuffer()->GetFlags(), 1u);
    // The new VRAM buffer is sized for the new size: 64 * 32 * 4 = 8192.
    EXPECT_EQ(surface.NewVramBufferRef(1)->GetSize(), 8192u);
    orm::GfxRef<orm::FrameBuffer_c> resized = surface.GetFrameBufferObject()->GetFrameBuffer();
    EXPECT_EQ(resized->GetDesc().colour[0]->width, 64u);
    EXPECT_EQ(resized->GetDesc().depth->width, 64u);
}

TEST_F(FrameBufferTest, AStencilBufferServesAsTheDepthSurface) {
    OffscreenOptions options;
    options.depth = true;
    options.stencil = true;
    OffscreenSurface surface;
    surface.Create(nullptr, 16, 16, options);
    orm::GfxRef<orm::FrameBuffer_c> fb = surface.GetFrameBufferObject()->GetFrameBuffer();
    // With stencil requested, the depth attachment is the surface of the depth render buffer.
    ASSERT_TRUE(fb->GetDesc().depth);
    EXPECT_EQ(fb->GetDesc().depth.Get(), surface.GetDepthRenderBuffer()->GetSurface().Get());

    OffscreenOptions asTexture;
    asTexture.depth = true;
    asTexture.depthTexture = true;
    asTexture.colourType = 1;  // one channel
    OffscreenSurface withTexture;
    withTexture.Create(nullptr, 16, 8, asTexture);
    // With depthTexture set, the frame buffer's depth is the depth texture's surface rather than a
    // render buffer.
    EXPECT_EQ(withTexture.GetTexture()->GetTexture()->format, 9u);
    ASSERT_NE(withTexture.GetDepthTexture(), nullptr);
    EXPECT_EQ(withTexture.GetFrameBufferObject()->GetFrameBuffer()->GetDesc().depth.Get(),
              withTexture.GetDepthTexture()->GetDepthSurface());
}

}  // namespace
