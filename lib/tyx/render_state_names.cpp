/*
 * Turns the render-state names that scripts use into numeric codes through one flat table scanned
 * linearly. Each entry carries its group, so one name can have different codes in different
 * groups: ZERO is 0 as a blend factor and 1 as a stencil op.
 */
#include "lib/tyx/render_state_names.h"

#include <cstring>

namespace tyx {
namespace {

struct NameEntry {
    RenderStateGroup_e group;
    const char* name;
    i32 code;
};

// No name repeats within a group, so the order of entries does not change any result. Names may
// share a code: NONE and BLEND_EQUATION_NONE both give 0.
constexpr NameEntry kNames[] = {
    {kNameCapability, "BLEND", 258},
    {kNameCapability, "DEPTH_TEST", 262},
    {kNameCapability, "STENCIL_TEST", 265},
    {kNameCapability, "ALPHA_TEST", 257},
    {kNameCapability, "POLYGON_OFFSET_FILL", 273},
    {kNameCapability, "POLYGON_SMOOTH", 30},
    {kNameCapability, "LINE_SMOOTH", 31},
    {kNameCapability, "TEXTURE_2D", 771},
    {kNameClearBit, "COLOR_BUFFER_BIT", 1},
    {kNameClearBit, "DEPTH_BUFFER_BIT", 2},
    {kNameClearBit, "STENCIL_BUFFER_BIT", 4},
    {kNameBlendFactor, "ZERO", 0},
    {kNameBlendFactor, "ONE", 1},
    {kNameBlendFactor, "SRC_COLOR", 2},
    {kNameBlendFactor, "ONE_MINUS_SRC_COLOR", 3},
    {kNameBlendFactor, "SRC_ALPHA", 4},
    {kNameBlendFactor, "ONE_MINUS_SRC_ALPHA", 5},
    {kNameBlendFactor, "SRC_ALPHA_SATURATE", 6},
    {kNameBlendFactor, "DST_COLOR", 7},
    {kNameBlendFactor, "ONE_MINUS_DST_COLOR", 8},
    {kNameBlendFactor, "DST_ALPHA", 9},
    {kNameBlendFactor, "ONE_MINUS_DST_ALPHA", 10},
    {kNameBlendFactor, "CONSTANT_COLOR", 11},
    {kNameBlendFactor, "ONE_MINUS_CONSTANT_COLOR", 12},
    {kNameBlendFactor, "CONSTANT_ALPHA", 13},
    {kNameBlendFactor, "ONE_MINUS_CONSTANT_ALPHA", 14},
    {kNameBlendEquation, "NONE", 0},
    {kNameBlendEquation, "BLEND_EQUATION_NONE", 0},
    {kNameBlendEquation, "FUNC_ADD", 1},
    {kNameBlendEquation, "FUNC_SUBTRACT", 2},
    {kNameBlendEquation, "FUNC_REVERSE_SUBTRACT", 3},
    {kNameBlendEquation, "MIN", 4},
    {kNameBlendEquation, "MAX", 5},
    {kNameCompareFunction, "NEVER", 0},
    {kNameCompareFunction, "LESS", 1},
    {kNameCompareFunction, "EQUAL", 2},
    {kNameCompareFunction, "LEQUAL", 3},
    {kNameCompareFunction, "GREATER", 4},
    {kNameCompareFunction, "NOTEQUAL", 5},
    {kNameCompareFunction, "GEQUAL", 6},
    {kNameCompareFunction, "ALWAYS", 7},
    {kNameCompareFunction, "ZCULL_LONES", 1},
    {kNameCompareFunction, "ZCULL_MSB", 2},
    {kNameStencilOp, "KEEP", 0},
    {kNameStencilOp, "ZERO", 1},
    {kNameStencilOp, "REPLACE", 2},
    {kNameStencilOp, "INCR", 3},
    {kNameStencilOp, "DECR", 4},
    {kNameStencilOp, "INVERT", 5},
    {kNameStencilOp, "INCR_WRAP", 6},
    {kNameStencilOp, "DECR_WRAP", 7},
};

}  // namespace

i32 RenderStateCode(RenderStateGroup_e group, const char* name) {
    // A null name gives 0 without scanning.
    if (!name) return 0;
    for (const NameEntry& e : kNames)
        if (e.group == group && std::strcmp(e.name, name) == 0) return e.code;
    // The not-found 0 equals the codes of ZERO, NEVER, KEEP and NONE, so 0 alone does not tell
    // those names from an unknown one.
    return 0;
}

}  // namespace tyx
