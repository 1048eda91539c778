#include "lib/varrow_display/display_library.h"

#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/collada_bind.h"
#include "lib/varrow_display/display_frame_bind.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_display/shader_programs.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_hierarchy.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"

namespace plexa2d {

// Not in this build yet, each in its place: the perspective view, sprite
// groups, primitive sprites, the
// colour constants, the texture constructors, the
// immediate drawing functions and the render-state functions of K but for
// the frame's own, and the HSV conversions.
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
    // (colour constants; texture constructors, immediate drawing)
    RegisterDisplayFrameFunctions(machine);
}

}  // namespace plexa2d
