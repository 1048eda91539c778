#include "lib/varrow_display/render_state_enums.h"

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

}  // namespace plexa2d
