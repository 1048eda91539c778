/*
 * Builds two kinds of lookup texture and exposes them to scripts in table K. The first is a
 * four-channel byte texture of random noise. The second is a single-row texture of bicubic filter
 * data, stored as half floats or bytes. Texel generation (MakeNoiseTexels, MakeBicubicTexels,
 * BicubicHalf) is kept apart from the upload functions, which allocate the texture, upload the
 * texels in one call and set the filter and address parameters. The script bindings check their
 * arguments, create the texture through the chosen or default VRAM manager and push it to the
 * script.
 */
#include "lib/varrow_display/lookup_textures.h"

#include <cstring>

#include "engine/core/random.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace plexa2d {
namespace {

constexpr u32 kFourChannels = 1;
constexpr u32 kTypeHalf = 1;
constexpr u32 kTypeByte = 3;
constexpr i32 kBicubicSize = 128;

}  // namespace

std::vector<u8> MakeNoiseTexels(i32 width, i32 height) {
    // The size is computed in size_t, so width times height times 4 channels cannot overflow i32.
    // No range check is made here: the script binding limits each side.
    std::vector<u8> bytes(size_t(width) * size_t(height) * 4);
    // The noise lies in (-1, 1]: negative values wrap (-0.5 gives -127, stored as 129).
    for (u8& b : bytes) b = u8(i32(NoiseRandomFloat() * 255.0f));
    return bytes;
}

common::StrongHandle<tyx::Texture2DObject> NewNoiseTexture(tyx::VramManagerHandle vram, i32 width, i32 height) {
    const std::vector<u8> bytes = MakeNoiseTexels(width, height);
    common::StrongHandle<tyx::Texture2DObject> texture(new tyx::Texture2DObject(vram));
    texture->TexImage2D(width, height, kFourChannels, kFourChannels, kTypeByte, 1, 0);
    texture->TexSubImage2D(0, width, height, kFourChannels, kTypeByte, bytes.data());
    texture->SetParameter(tyx::TextureObject::kMinFilter, 1);
    texture->SetParameter(tyx::TextureObject::kMagFilter, 1);
    texture->SetParameter(tyx::TextureObject::kAddressU, 0);
    texture->SetParameter(tyx::TextureObject::kAddressV, 0);
    return texture;
}

u16 BicubicHalf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    if (bits == 0) return 0;
    i32 e = i32((bits >> 23) & 0xFFu) - 112;
    if (e < 0) return 0;
    if (e > 31) e = 31;
    return u16(((bits >> 16) & 0x8000u) | (u32(e) << 10) | ((bits >> 13) & 0x3FFu));
}

std::vector<u8> MakeBicubicTexels(i32 n, bool halfFloat) {
    // Each texel is four half floats (8 bytes) or four bytes.
    std::vector<u8> out(size_t(n) * (halfFloat ? 8 : 4));
    // Samples x from 0 to 1 inclusive in n steps, so n must be at least 2. For n = 128 the step is
    // 1/127. x is accumulated by addition, so the last sample lands near 1 rather than exactly on
    // it.
    const f32 step = 1.0f / f32(n - 1);
    const f32 sixth = 0.16666667f;
    f32 x = 0.0f;
    for (i32 i = 0; i < n; ++i, x += step) {
        const f32 x2 = x * x, x3 = x2 * x;
        // These are the four uniform cubic B-spline weights at x. They sum to 1, so g0 + g1 is 1.
        const f32 w0 = (1.0f - 3.0f * x + 3.0f * x2 - x3) * sixth;
        const f32 w1 = (3.0f * x3 - 6.0f * x2 + 4.0f) * sixth;
        const f32 w2 = (-3.0f * x3 + 3.0f * x2 + 3.0f * x + 1.0f) * sixth;
        const f32 w3 = x3 * sixth;
        const f32 g0 = w0 + w1, g1 = w2 + w3;
        // Computed in double. At x = 0: w1 = 4/6 and g0 = 5/6, so h0 = 1 - 0.8 = 0.2; w3 = 0, so
        // h1 = 1. At x = 1 the pair mirrors: h0 = 1, h1 = 0.2, g0 = 1/6 and g1 = 5/6.
        const f32 h0 = f32(1.0 + f64(x) - f64(w1) / f64(g0));
        const f32 h1 = f32(1.0 - f64(x) + f64(w3) / f64(g1));
        const f32 texel[4] = {h0, h1, g0, g1};
        for (int c = 0; c < 4; ++c) {
            if (halfFloat) {
                const u16 h = BicubicHalf(texel[c]);
                std::memcpy(&out[size_t(i) * 8 + size_t(c) * 2], &h, 2);
            } else {
                // The byte path scales by 255 and clamps to 0 to 255 before truncating to u8.
                const f32 v = texel[c] * 255.0f;
                out[size_t(i) * 4 + size_t(c)] = u8(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
            }
        }
    }
    return out;
}

void FillBicubicWeightTexture(tyx::TextureObject* texture, i32 n, bool halfFloat) {
    // A null texture, or a size below 2, is left untouched. The size check also keeps
    // MakeBicubicTexels from dividing by zero.
    if (!texture || n < 2) return;
    const std::vector<u8> texels = MakeBicubicTexels(n, halfFloat);
    const u32 type = halfFloat ? kTypeHalf : kTypeByte;
    texture->TexImage2D(n, 1, kFourChannels, kFourChannels, type, 1, 0);
    texture->TexSubImage2D(0, n, 1, kFourChannels, type, texels.data());
    texture->SetParameter(tyx::TextureObject::kMagFilter, 2);
    texture->SetParameter(tyx::TextureObject::kMinFilter, 2);
    texture->SetParameter(tyx::TextureObject::kAddressU, 0);
    texture->SetParameter(tyx::TextureObject::kAddressV, 0);
}

namespace {

// A VRAM manager or null (the default one).
bool VramArg(const gmBindArgs& args, tyx::VramManagerHandle& out) {
    tyx::VramManager* vram = nullptr;
    // The final true accepts null, which becomes an empty handle for the default manager.
    if (!args.Object(0, "vram", vram, true)) return false;
    out = tyx::VramManagerHandle(vram);
    return true;
}

int gmfNewNoiseTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewNoiseTexture(vram, width, height)"));
    tyx::VramManagerHandle vram;
    i32 width = 0, height = 0;
    if (!VramArg(args, vram) || !args.Int(1, "width", width) || !args.Int(2, "height", height)) return GM_EXCEPTION;
    // Each side is checked against 1 to kMaxLookupTextureSide before any texels are made. The
    // error message reports both sides.
    if (width < 1 || height < 1 || width > kMaxLookupTextureSide || height > kMaxLookupTextureSide)
        return args.Error("size %d x %d outside 1 to %d", width, height, kMaxLookupTextureSide);
    common::StrongHandle<tyx::Texture2DObject> texture = NewNoiseTexture(vram, width, height);
    StrongWrapper<tyx::TextureObject>::Push(thread, texture.Get());
    return GM_OK;
}

// The only argument is the VRAM manager. The texture is always kBicubicSize (128) texels wide and
// stored as half floats.
int gmfNewBicubicLookupTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewBicubicLookupTexture(vram)"));
    tyx::VramManagerHandle vram;
    if (!VramArg(args, vram)) return GM_EXCEPTION;
    common::StrongHandle<tyx::Texture2DObject> texture(new tyx::Texture2DObject(vram));
    FillBicubicWeightTexture(texture.Get(), kBicubicSize, true);
    StrongWrapper<tyx::TextureObject>::Push(thread, texture.Get());
    return GM_OK;
}


// The reference (script/gmDoc.h).
const gmDocRow kLookupTextureDocs[] = {
    {"NewNoiseTexture", "vram: VramManager or null -- null for the default; width: int -- texels, 1 up; height: int -- texels, 1 up",
     "Texture", "Makes a texture of random noise. A size outside the allowed range is an error and the call fails."},
    {"NewBicubicLookupTexture", "vram: VramManager or null -- null for the default", "Texture",
     "Makes the weight texture that bicubic filtering in shaders reads."},
};
GM_DOC_TABLE("K", kLookupTextureDocs);

}  // namespace

// Adds each entry to table K as a one-entry table, the same way as the immediate drawing
// functions.
void RegisterLookupTextureFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"NewNoiseTexture", &gmfNewNoiseTexture, nullptr},
        {"NewBicubicLookupTexture", &gmfNewBicubicLookupTexture, nullptr},
    };
    for (const gmFunctionEntry& entry : kFunctions) machine->AddFunctionTable(&entry, 1, "K");
}

}  // namespace plexa2d
