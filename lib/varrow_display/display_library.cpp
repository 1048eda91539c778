/*
 * Registers the whole display library on a script machine in one fixed sequence. Shader programs
 * and the perspective view come first. The sprite, sprite manager, hierarchy, group, font,
 * buffered vertex, primitive sprite and offscreen types follow, then the collada library. Colour
 * constants, lookup textures, immediate drawing, frame functions, primitive constants and HSV
 * functions come last.
 */
#include "lib/varrow_display/display_library.h"

#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/collada_bind.h"
#include "lib/varrow_display/colour_functions.h"
#include "lib/varrow_display/display_frame_bind.h"
#include "lib/varrow_display/imm_draw_bind.h"
#include "lib/varrow_display/lookup_textures.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_display/perspective_view.h"
#include "lib/varrow_display/primitive_sprite.h"
#include "lib/varrow_display/shader_programs.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_hierarchy.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"

namespace plexa2d {

// Keep the calls in this order. Per the header, the script type ids follow the order of
// registration, so moving a call changes which id each type receives.
void RegisterDisplayLibrary(gmMachine* machine) {
    cg_internal::RegisterShaderProgramBindings(machine);
    plexa3d::RegisterPerspectiveViewBindings(machine);
    RegisterSpriteBindings(machine);
    RegisterSpriteMngBindings(machine);
    RegisterSpriteHierarchyBindings(machine);
    RegisterSpriteGroupBindings(machine);
    RegisterFontBindings(machine);
    RegisterBufferedVertexBindings(machine);
    RegisterPrimitiveSpriteBindings(machine);
    RegisterOffscreenBindings(machine);
    RegisterColladaLibrary(machine);
    SetColourConstants(machine);
    RegisterLookupTextureFunctions(machine);
    RegisterImmediateDrawingFunctions(machine);
    RegisterDisplayFrameFunctions(machine);
    SetPrimitiveConstants(machine);
    RegisterHsvFunctions(machine);
}

}  // namespace plexa2d
