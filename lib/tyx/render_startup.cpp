/*
 * Brings the render layer up on top of the graphics device, tears it down again and plugs it into
 * the run loop through RenderLayerHooks. StartRenderLayer creates any missing engine 2D system,
 * then the shader set, the shared drawing resources and the preset states, and then edits the
 * GlWrap's state descriptors. ShutdownRenderLayer releases what that made and finally runs the
 * registered shutdown hooks. The hooks forward per-thread state to the calling thread's GlWrap.
 * Once the Window is initialised they send frame begin, present and screen size to it; before that
 * they use the base hooks, and the offsets stay 0.
 */
#include "lib/tyx/render_startup.h"

#include <algorithm>
#include <vector>

#include "engine/framework/render_hooks.h"
#include "engine/gfx/gfx_device.h"
#include "engine/render2d/font.h"
#include "engine/render2d/graphics_2d.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/tyx/window.h"
#include "lib/varrow_display/preset_render_states.h"

namespace tyx {

namespace {
// A function-local static, so the list exists on first use even when a hook is added during
// another file's static initialisation.
std::vector<void (*)()>& ShutdownHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}
}  // namespace

void StartRenderLayer(GlWrap& wrap) {
    // Each system is created only when absent, so a second start, or a system made elsewhere, is
    // kept rather than doubled.
    if (!orm::GetResourceInterface()) orm::CreateResourceInterface();
    if (!orm::GetGraphics2DSystem()) orm::CreateGraphics2DSystem();
    if (!orm::GetFontSystem()) orm::CreateFontSystem();
    wrap.CreateDefaultShaderSet()->Load();
    CreateSharedDrawingResources();
    plexa2d::BuildPresetRenderStates();
    wrap.EditDepthStencilDesc().depthTest = 0;
    orm::RasterStateDesc_s& raster = wrap.EditRasterDesc();
    raster.cullMode = 0;
    raster.multisample = 1;
    raster.antialiasedLines = 0;
    wrap.SetOwnsRenderLayer(true);
}

void ShutdownRenderLayer() {
    Window::Get().ReleaseResources();
    // The engine systems of 2D drawing hold device objects: they go with the
    // render layer (each unregisters itself).
    delete orm::GetFontSystem();
    delete orm::GetGraphics2DSystem();
    delete orm::GetResourceInterface();
    ReleaseSharedDrawingResources();
    ReleaseStandardVertexArraySpecs();
    plexa2d::ReleasePresetRenderStates();
    // Device objects that layers above keep: released with the render layer,
    // while the device and its context still live. A hook may add another
    // (to run at the next shutdown).
    std::vector<void (*)()> hooks;
    // Swapping empties the registry before any hook runs. A hook that adds one puts it in the
    // fresh list for the next shutdown and cannot grow the vector being iterated.
    hooks.swap(ShutdownHooks());
    for (void (*hook)() : hooks) hook();
}

void AddRenderLayerShutdownHook(void (*hook)()) {
    std::vector<void (*)()>& hooks = ShutdownHooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void RenderLayerHooks::CreateThreadRenderState() { CreateThreadGlWrap(); }

void RenderLayerHooks::StartRendering() {
    if (GlWrap* wrap = GetGlWrap(); wrap && orm::GetGfxDevice()) StartRenderLayer(*wrap);
}

void RenderLayerHooks::InitOutputWindow() {
    if (GetGlWrap() && orm::GetGfxDevice()) Window::Get().Init();
}

bool RenderLayerHooks::BeginFrame() {
    // The frame's target is bound by the first drawing (or by the present).
    if (!Window::Get().IsInitialised()) return GfxRenderHooks_c::BeginFrame();
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxContext_c* ctx = device ? device->GetImmediateContext() : nullptr;
    // False when there is no device or no immediate context.
    return ctx && ctx->BeginFrame();
}

void RenderLayerHooks::Present() {
    if (!Window::Get().IsInitialised()) return GfxRenderHooks_c::Present();
    Window::Get().Present();
}

i32 RenderLayerHooks::GetScreenWidth() {
    return Window::Get().IsInitialised() ? Window::Get().GetContent().width : GfxRenderHooks_c::GetScreenWidth();
}

i32 RenderLayerHooks::GetScreenHeight() {
    return Window::Get().IsInitialised() ? Window::Get().GetContent().height : GfxRenderHooks_c::GetScreenHeight();
}

i32 RenderLayerHooks::GetWindowOffsetX() { return Window::Get().IsInitialised() ? Window::Get().GetContent().x : 0; }
i32 RenderLayerHooks::GetWindowOffsetY() { return Window::Get().IsInitialised() ? Window::Get().GetContent().y : 0; }

void RenderLayerHooks::ResetThreadRenderState() {
    if (GlWrap* wrap = GetGlWrap()) wrap->ResetForFrame();
}

void RenderLayerHooks::ReleaseThreadRenderState() { ReleaseThreadGlWrap(); }

void InstallRenderLayerHooks() {
    // Static, so the object handed to SetRenderHooks outlives every call; calling again registers
    // the same object.
    static RenderLayerHooks hooks;
    framework::SetRenderHooks(&hooks);
}

}  // namespace tyx
