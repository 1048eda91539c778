#include "lib/varrow_display/display_library.h"

#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/collada_bind.h"
#include "lib/varrow_display/colour_functions.h"
#include "lib/varrow_display/display_frame_bind.h"
#include "lib/varrow_display/imm_draw_bind.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_display/shader_programs.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_hierarchy.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"

namespace plexa2d {

// Not in this build yet, each in its place: the perspective view, sprite
// groups, primitive sprites, the texture constructors,
// most render-state functions of K (those here: ClearColor, Clear, BlendFunc, Enable, Disable, Color,
// DefaultShaderEnableTex and BindBackBuffer).
void RegisterDisplayLibrary(gmMachine* machine) {
    cg_internal::RegisterShaderProgramBindings(machine);
    // (perspective view)
    RegisterSpriteBindings(machine);
    RegisterSpriteMngBindings(machine);
    RegisterSpriteHierarchyBindings(machine);
    // (groups)
    RegisterFontBindings(machine);
    RegisterBufferedVertexBindings(machine);
    // (primitive sprites)
    RegisterOffscreenBindings(machine);
    RegisterColladaLibrary(machine);
    SetColourConstants(machine);
    // (texture constructors)
    RegisterImmediateDrawingFunctions(machine);
    RegisterDisplayFrameFunctions(machine);
    RegisterHsvFunctions(machine);
}

}  // namespace plexa2d
