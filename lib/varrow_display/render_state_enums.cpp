#include "lib/varrow_display/render_state_enums.h"

#include <cstring>
#include <initializer_list>

#include "lib/tyx/render_state_names.h"

namespace plexa2d {

i32 StringToEnum(const char* name) {
    // The three groups share no name, so the first match is the only one.
    for (tyx::RenderStateGroup_e group : {tyx::kNameCapability, tyx::kNameBlendFactor, tyx::kNameClearBit})
        if (const i32 code = tyx::RenderStateCode(group, name)) return code;
    return 0;
}

i32 StringToBlendEquation(const char* name) { return tyx::RenderStateCode(tyx::kNameBlendEquation, name); }

i32 StringToTestEnum(const char* name) {
    // The stencil operations of this table give codes the device reads as
    // other operations (REPLACE would clear), so StencilOp takes the render
    // layer's stencil names instead; the rest of the table is the scripts'.
    static const struct {
        const char* name;
        i32 code;
    } kNames[] = {
        {"NEVER", 0}, {"LESS", 1}, {"EQUAL", 2}, {"LEQUAL", 3}, {"GREATER", 4}, {"NOTEQUAL", 5},
        {"GEQUAL", 6}, {"ALWAYS", 7}, {"ZCULL_LONES", 1}, {"ZCULL_MSB", 2}, {"ZERO", 0}, {"KEEP", 0},
        {"REPLACE", 1}, {"INCR", 2}, {"DECR", 3}, {"INCR_WRAP", 4}, {"DECR_WRAP", 5}, {"INVERT", 10},
    };
    if (!name) return 0;
    for (const auto& entry : kNames)
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    return 0;
}

}  // namespace plexa2d
