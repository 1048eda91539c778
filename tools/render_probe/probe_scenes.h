// Named test scenes drawn through the graphics device, for checking a driver
// and for the rendering tests.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {

class GfxDevice_c;

// The names of the scenes, in a stable order.
const std::vector<std::string>& ProbeSceneNames();

// Draws the scene and reads it back through the device's copy target: RGBA8
// rows, top row first. Most scenes draw into the display's back buffer and give
// it as it is; scenes of several targets give them side by side. False for an
// unknown scene or a failed read-back.
bool RenderProbeScene(GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba);

// The blend scene ("blend_grid") draws one 8x8 cell per record below, left to
// right in rows of 20 cells, each blending kBlendSource (with kBlendSecond as
// the second source) over a back buffer cleared to kBlendDestination, with
// kBlendConstant as the constant blend colour.
struct BlendProbeCase {
    u8 enable;
    u32 srcColour, dstColour, srcAlpha, dstAlpha, colourOp, alphaOp;
};
constexpr float kBlendSource[4] = {0.8f, 0.4f, 0.2f, 0.6f};
constexpr float kBlendSecond[4] = {0.5f, 0.25f, 1.0f, 0.3f};
constexpr float kBlendDestination[4] = {0.2f, 0.6f, 0.4f, 0.5f};
constexpr float kBlendConstant[4] = {0.25f, 0.5f, 0.75f, 0.6f};
constexpr u32 kBlendCellsPerRow = 20;
constexpr u32 kBlendCell = 8;

inline std::vector<BlendProbeCase> BlendProbeCases() {
    std::vector<BlendProbeCase> cases;
    for (u32 f = 0; f <= 18; ++f) cases.push_back({1, f, 1, f, 1, 1, 1});  // every factor as the source's
    for (u32 f = 0; f <= 18; ++f) cases.push_back({1, 0, f, 0, f, 1, 1});  // ... and as the destination's
    for (u32 op = 0; op <= 5; ++op) cases.push_back({1, 1, 1, 1, 1, op, op});
    for (u32 op = 1; op <= 5; ++op) cases.push_back({1, 4, 5, 4, 5, op, op});
    cases.push_back({1, 1, 0, 1, 0, 1, 1});  // the default record: no blending
    cases.push_back({1, 4, 5, 1, 1, 0, 2});  // colour written as it is, alpha subtracted
    cases.push_back({0, 2, 3, 2, 3, 1, 1});  // blending off
    return cases;
}

}  // namespace orm
