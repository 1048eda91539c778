#include "lib/tyx/render_startup.h"

#include "engine/framework/render_hooks.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/preset_render_states.h"

namespace tyx {

void StartRenderLayer(GlWrap& wrap) {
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
    ReleaseSharedDrawingResources();
    ReleaseStandardVertexArraySpecs();
    plexa2d::ReleasePresetRenderStates();
}

void RenderLayerHooks::CreateThreadRenderState() { CreateThreadGlWrap(); }

void RenderLayerHooks::CreateDevice(bool headless) {
    GfxRenderHooks_c::CreateDevice(headless);
    if (GlWrap* wrap = GetGlWrap()) StartRenderLayer(*wrap);
}

void RenderLayerHooks::ResetThreadRenderState() {
    if (GlWrap* wrap = GetGlWrap()) wrap->ResetForFrame();
}

void RenderLayerHooks::ReleaseThreadRenderState() { ReleaseThreadGlWrap(); }

void InstallRenderLayerHooks() {
    static RenderLayerHooks hooks;
    framework::SetRenderHooks(&hooks);
}

}  // namespace tyx
