// Textures the program computes instead of loading: a noise texture from the
// program-wide noise sequence, and the lookup table of a bicubic B-spline
// filter (per texel the offsets h0, h1 and weights g0, g1 with which a shader
// does cubic filtering with two linear fetches a dimension).
#pragma once
#include <vector>

#include "lib/tyx/texture_object.h"
#include "lib/tyx/vram_manager.h"

class gmMachine;

namespace plexa2d {

// The largest side the script constructors accept.
constexpr i32 kMaxLookupTextureSide = 8192;

// width x height texels of four bytes, each the low 8 bits of the noise
// value times 255 truncated. Advances the noise sequence.
std::vector<u8> MakeNoiseTexels(i32 width, i32 height);
common::StrongHandle<tyx::Texture2DObject> NewNoiseTexture(tyx::VramManagerHandle vram, i32 width, i32 height);

// A float as the table's 16-bit float: truncated mantissa, anything below
// the smallest normal exponent (and every negative number) 0.
u16 BicubicHalf(f32 value);
// The n texels (h0, h1, g0, g1): as halves (4 x u16 each) or as bytes.
std::vector<u8> MakeBicubicTexels(i32 n, bool halfFloat);
// Allocates the texture as n x 1 texels, uploads the table, linear filters,
// repeat addressing.
void FillBicubicWeightTexture(tyx::TextureObject* texture, i32 n, bool halfFloat);

// "NewNoiseTexture" and "NewBicubicLookupTexture" in K.
void RegisterLookupTextureFunctions(gmMachine* machine);

}  // namespace plexa2d
