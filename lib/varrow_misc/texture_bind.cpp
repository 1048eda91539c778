/*
 * Turns picture files into 2D textures and puts textures and their drawing calls into the script
 * language. LoadTexture2D, LoadMaskedTexture2D and ImageToTexelsBgra each build one top-row-first
 * buffer of four bytes a pixel, stored blue, green, red, alpha, and upload it in format
 * kFormatBgra. Pictures too large for TextureCanTake are refused from their header. The script
 * half wraps TextureObject methods, K functions and NewTexture. BindAsFramebuffer and
 * UnbindAsFramebuffer share one frame buffer object and one saved viewport, so each bind must be
 * matched by an unbind before the next bind.
 */
#include "lib/varrow_misc/texture_bind.h"

#include <algorithm>
#include <cstring>

#include "engine/core/std_string.h"
#include "engine/file/virtual_file.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/pixel_format.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/frame_buffer_object.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/tyx/window.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/image.h"
#include "lib/varrow_misc/shader_bind.h"
#include "lib/varrow_misc/stb_image_reader.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace tyx {
namespace {

constexpr u32 kFormatBgra = 21;

// The most pixel bytes (four a pixel) a picture made into a texture may have:
// the loader holds the file, the picture and its texels at once, and no more
// than this fits the engine heap beside them. A texture has at most
// orm::kMaxTextureEdge pixels a side. Larger pictures are refused from their
// header, before the rest is read.
constexpr u64 kMaxTexturePictureBytes = u64(256) << 20;
// Example: 9000 x 8000 pixels need 288,000,000 bytes, more than the 268,435,456 allowed, so the
// picture is refused whatever the edge limit. The product is taken in u64, so it cannot overflow.
bool TextureCanTake(i32 width, i32 height) {
    return u32(width) <= orm::kMaxTextureEdge && u32(height) <= orm::kMaxTextureEdge &&
           u64(width) * u64(height) * 4 <= kMaxTexturePictureBytes;
}

// Why a picture did not load, in words.
std::string PictureFailure(const Image& image) {
    // Every failure but a size refusal keeps the image's own description. A refusal is reworded
    // with the refused size and both limits, the byte limit shown in MiB (256).
    if (image.GetFailure() != Image::kFailSizeRefused) return image.DescribeFailure();
    return "its " + std::to_string(image.GetRefusedWidth()) + " x " + std::to_string(image.GetRefusedHeight()) +
           " pixels are more than a texture loaded from a picture may hold (" +
           std::to_string(kMaxTexturePictureBytes >> 20) + " MiB of pixels, " +
           std::to_string(orm::kMaxTextureEdge) + " a side)";
}

void UploadTexels(Texture2DObject* texture, i32 width, i32 height, const std::string& texels) {
    // Storage is made first, then level 0 is filled from the buffer. The buffer must hold width *
    // height * 4 bytes.
    texture->TexImage2D(width, height, kFormatBgra, 1, 3, 0, 0);
    texture->TexSubImage2D(0, width, height, 1, 3, texels.data());
}

// The values 0 and 2 are the ones ValueCode gives for REPEAT and LINEAR. The float parameter 10 is
// the code ParameterCode gives for TEXTURE_LOD_BIAS, so `bias` becomes the level bias.
void SetWrapLinear(TextureObject* texture, f32 bias) {
    texture->SetParameter(TextureObject::kAddressU, 0);
    texture->SetParameter(TextureObject::kAddressV, 0);
    texture->SetParameter(TextureObject::kMinFilter, 2);
    texture->SetParameter(TextureObject::kMagFilter, 2);
    texture->SetParameterFloat(10, bias);
}

// A decoded JPEG: its rows top first, four bytes a pixel (red, green, blue, alpha).
bool DecodeJpeg(const std::string& path, JpegReader* jpeg) {
    // The size check holds only while this scope lives, so it covers the Load below and nothing
    // after the return.
    const picture_check::Scope check(&TextureCanTake);
    // A missing file fails quietly. Only a file that is there but cannot be read is logged.
    if (!FileExistsWithGzip(path.c_str())) return false;
    if (jpeg->Load(path.c_str()) != 0) {
        // One that is there but too large to read is worth a word: the texture
        // goes on to its other files.
        if (jpeg->fileFailure == FileLoadFailure::kTooLarge || jpeg->fileFailure == FileLoadFailure::kNoRoom)
            framework::LogLoadFailure("texture", path.c_str(),
                                      DescribeSizeRefusal(jpeg->fileTooLarge, "a picture file").c_str());
        return false;
    }
    // A load that succeeds with an empty picture still counts as a failure, so callers may index
    // rows freely.
    return jpeg->width > 0 && jpeg->height > 0;
}

// Example: with height 4, row y = 0 of the texture reads the reader's row 3.
const u8* JpegRow(const JpegReader& jpeg, i32 y) {
    // The reader's rows are bottom first.
    return jpeg.rgba.Data() + size_t(jpeg.height - 1 - y) * size_t(jpeg.width) * 4;
}

}  // namespace

// Fails, leaving `out` untouched, on an empty size or no pixels. An unknown kind fails midway,
// with `out` already sized and partly written. Reads past GetPixelBytes give the default opaque
// black instead of reading out of bounds.
bool ImageToTexelsBgra(const Image& image, std::string* out) {
    const i32 w = image.GetWidth(), h = image.GetHeight();
    const u8* p = image.GetPixels();
    if (w <= 0 || h <= 0 || !p) return false;
    const u64 count = u64(w) * u64(h);
    // Every texel starts zeroed and is fully written below, so the fill only sizes the buffer.
    out->assign(count * 4, '\0');
    const u8* palette = image.GetPalette();
    const u32 paletteEntries = image.GetPaletteBytes() / 4;
    // A missing palette or an index past its end gives transparent black, not a read beyond the
    // palette.
    auto entry = [&](u32 index, u8* rgba) {
        if (palette && index < paletteEntries) std::memcpy(rgba, palette + index * 4, 4);
        else rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    };
    const u32 bytes = image.GetPixelBytes();
    for (i32 y = 0; y < h; ++y) {
        // Images are bottom row first; textures top row first.
        const u64 row = u64(h - 1 - y) * u64(w);
        u8* dst = reinterpret_cast<u8*>(out->data()) + u64(y) * u64(w) * 4;
        for (i32 x = 0; x < w; ++x, dst += 4) {
            const u64 i = row + u64(x);
            u8 rgba[4] = {0, 0, 0, 255};
            switch (image.GetKind()) {
                case Image::kRgba:
                case Image::kRgb:
                    // Each pixel is four bytes in this case, and all four are copied, alpha
                    // included.
                    if (i * 4 + 3 < bytes) std::memcpy(rgba, p + i * 4, 4);
                    break;
                case Image::kPacked16:
                    if (i * 2 + 1 < bytes) {
                        // Little-endian 16 bits: red in bits 10 to 14, green in 5 to 9, blue in 0
                        // to 4, and bit 15 is alpha, fully on or fully off.
                        const u32 v = p[i * 2] | p[i * 2 + 1] << 8;
                        // Five bits widen to eight by repeating their top bits. Example: 31 gives
                        // 248 | 7 = 255, and 16 gives 128 | 4 = 132, so the full range reaches 0
                        // to 255.
                        auto expand = [](u32 c) { return static_cast<u8>((c & 31) << 3 | (c & 31) >> 2); };
                        rgba[0] = expand(v >> 10);
                        rgba[1] = expand(v >> 5);
                        rgba[2] = expand(v);
                        rgba[3] = v & 0x8000 ? 255 : 0;
                    }
                    break;
                case Image::kIndexed8:
                    if (i < bytes) entry(p[i], rgba);
                    break;
                case Image::kIndexed4:
                    // Two pixels share a byte, the even one in the low nibble. Example: pixel 5 is
                    // the high nibble of byte 2.
                    if (i / 2 < bytes) entry(i % 2 ? p[i / 2] >> 4 : p[i / 2] & 15, rgba);
                    break;
                case Image::kGrey8:
                    if (i < bytes) rgba[0] = rgba[1] = rgba[2] = p[i];
                    break;
                default:
                    return false;
            }
            // rgba is swapped into the texture's blue, green, red, alpha order.
            dst[0] = rgba[2];
            dst[1] = rgba[1];
            dst[2] = rgba[0];
            dst[3] = rgba[3];
        }
    }
    return true;
}

// Chooses the loader from the last four characters, matched as written. A path of four characters
// or fewer, such as ".tga" alone, has no extension and is a base name. Returns an empty handle
// only when no file supplied a picture.
TextureHandle LoadTexture2D(VramManagerHandle vram, const char* path, bool mipmap, f32 bias, bool tiled) {
    const std::string p = path ? path : "";
    const std::string ext = p.size() > 4 ? p.substr(p.size() - 4) : std::string();
    // Made before any file is read so that deviceLoad can load into it. The tiled case swaps it
    // for a fresh object later.
    TextureHandle texture(new Texture2DObject(vram));
    bool fromImage = false;
    i32 width = 0, height = 0;
    std::string texels;
    u8 imageResult = Image::kLoaded;
    std::string imageFailure;
    auto deviceLoad = [&](const std::string& file) {
        return texture->LoadFromFile(file.c_str(), kFormatBgra, kFormatBgra, 3) ? texture : TextureHandle();
    };
    // Records the result and reason for the caller to log. With `requireLoaded` false it marks the
    // texture as from a picture even when the read fails, so a failed .tga still yields a texture.
    // Width stays 0 if conversion fails, and storage is then skipped.
    auto imageLoad = [&](const std::string& file, bool requireLoaded) {
        Image image;
        image.SetSizeCheck(&TextureCanTake);
        const u8 result = image.LoadFromFile(file.c_str());
        imageResult = result;
        if (result != Image::kLoaded) imageFailure = PictureFailure(image);
        if (requireLoaded && result != Image::kLoaded) return false;
        fromImage = true;
        if (ImageToTexelsBgra(image, &texels)) {
            width = image.GetWidth();
            height = image.GetHeight();
        }
        return true;
    };
    if (ext == ".tga") {
        // A failed read gives a texture without storage, and says so.
        imageLoad(p, false);
        if (imageResult != Image::kLoaded) framework::LogLoadFailure("texture", p.c_str(), imageFailure.c_str());
    } else if (ext == ".dds" || ext == ".gtf") {
        return deviceLoad(p);
    } else {
        // Tried in order: NAME_alpha.jpg (with an optional NAME_color.jpg), NAME_noalpha.jpg,
        // NAME.tga, then NAME.dds through the device.
        JpegReader alpha, colour, opaque;
        if (DecodeJpeg(p + "_alpha.jpg", &alpha)) {
            width = alpha.width;
            height = alpha.height;
            // White and opaque by default, so an alpha picture alone gives white texels with its
            // alpha.
            texels.assign(size_t(width) * size_t(height) * 4, '\xFF');
            const bool haveColour = DecodeJpeg(p + "_color.jpg", &colour);
            // Pictures of two sizes combine over the part both cover; the rest
            // of the texture stays white.
            const i32 cw = haveColour ? std::min(width, colour.width) : 0;
            // Example: alpha 256 x 256 and colour 128 x 64 give colour only in the first 64 rows
            // and 128 columns.
            const i32 ch = haveColour ? std::min(height, colour.height) : 0;
            for (i32 y = 0; y < height; ++y) {
                const u8* a = JpegRow(alpha, y);
                const u8* c = y < ch ? JpegRow(colour, y) : nullptr;
                u8* dst = reinterpret_cast<u8*>(texels.data()) + size_t(y) * size_t(width) * 4;
                for (i32 x = 0; x < width; ++x, dst += 4) {
                    // Only the alpha picture's first byte (red) becomes alpha.
                    dst[3] = a[x * 4];
                    if (c && x < cw) {
                        // The reader's red, green, blue are stored reversed to match kFormatBgra.
                        dst[0] = c[x * 4 + 2];
                        dst[1] = c[x * 4 + 1];
                        dst[2] = c[x * 4];
                    }
                }
            }
            fromImage = true;
        } else if (DecodeJpeg(p + "_noalpha.jpg", &opaque)) {
            width = opaque.width;
            height = opaque.height;
            // Every byte is written in the loop, so resize needs no fill.
            texels.resize(size_t(width) * size_t(height) * 4);
            for (i32 y = 0; y < height; ++y) {
                const u8* s = JpegRow(opaque, y);
                u8* dst = reinterpret_cast<u8*>(texels.data()) + size_t(y) * size_t(width) * 4;
                for (i32 x = 0; x < width; ++x, dst += 4, s += 4) {
                    dst[0] = s[2];
                    dst[1] = s[1];
                    dst[2] = s[0];
                    dst[3] = 255;
                }
            }
            fromImage = true;
        } else if (!(FileExistsWithGzip((p + ".tga").c_str()) && imageLoad(p + ".tga", true))) {
            // The handle returned is the device's own result: empty if the .dds fails, and no
            // sampling parameters are set.
            return deviceLoad(p + ".dds");
        }
    }
    if (!fromImage) return TextureHandle();
    if (tiled) {
        // A fresh object keeps the default sampling.
        texture = TextureHandle(new Texture2DObject(vram));
        if (width > 0) UploadTexels(texture.Get(), width, height, texels);
        return texture;
    }
    SetWrapLinear(texture.Get(), bias);
    // The texture keeps its sampling parameters but gets no storage when conversion gave no size.
    if (width <= 0) return texture;
    if (mipmap)
        texture->BuildMipmaps(GetGlWrap(), kFormatBgra, width, height, 1, 3, texels.data(), 0);
    else
        UploadTexels(texture.Get(), width, height, texels);
    return texture;
}

// Loads one JPEG per channel whose mask value is above 0 and takes each picture's red byte as that
// channel. The mipmap and tiled flags are ignored. Returns an empty handle when no asked-for
// picture loads.
TextureHandle LoadMaskedTexture2D(VramManagerHandle vram, const char* path, bool, f32 bias, bool, const f32 mask[4]) {
    static const char* const kSuffix[4] = {"_r.jpg", "_g.jpg", "_b.jpg", "_a.jpg"};
    // Example: the red picture (c = 0) writes byte 2 of each texel, where kFormatBgra keeps red.
    static const int kByte[4] = {2, 1, 0, 3};  // red, green, blue, alpha in the texture's order
    const std::string base = path ? path : "";
    std::string texels;
    i32 width = 0, height = 0;
    for (int c = 0; c < 4; ++c) {
        // Written as a negation so a NaN mask value also skips its channel.
        if (!(mask[c] > 0.0f)) continue;
        JpegReader jpeg;
        if (!DecodeJpeg(base + kSuffix[c], &jpeg)) continue;
        // The first picture that loads fixes the texture size. Channels with no picture stay 0.
        if (texels.empty()) {
            width = jpeg.width;
            height = jpeg.height;
            texels.assign(size_t(width) * size_t(height) * 4, '\0');
        }
        // A picture of another size fills the part both cover.
        const i32 w = std::min(width, jpeg.width), h = std::min(height, jpeg.height);
        for (i32 y = 0; y < h; ++y) {
            const u8* s = JpegRow(jpeg, y);
            u8* dst = reinterpret_cast<u8*>(texels.data()) + size_t(y) * size_t(width) * 4;
            for (i32 x = 0; x < w; ++x) dst[x * 4 + kByte[c]] = s[x * 4];
        }
    }
    if (texels.empty()) return TextureHandle();
    TextureHandle texture(new Texture2DObject(vram));
    SetWrapLinear(texture.Get(), bias);
    UploadTexels(texture.Get(), width, height, texels);
    return texture;
}

// Makes storage with no texels. The flag word gains 0x2 when `dynamic` and 0x400 when `readable`
// over the base 0x204. Address 1 is the value ValueCode gives for CLAMP, and filter 2 is LINEAR.
TextureHandle CreateRenderTexture2D(VramManagerHandle vram, bool dynamic, i32 width, i32 height, bool readable) {
    TextureHandle texture(new Texture2DObject(vram));
    texture->TexImage2D(width, height, kFormatBgra, 1, 3, 0, 0x204u | (dynamic ? 0x2u : 0u) | (readable ? 0x400u : 0u));
    texture->SetParameter(TextureObject::kAddressU, 1);
    texture->SetParameter(TextureObject::kAddressV, 1);
    texture->SetParameter(TextureObject::kMinFilter, 2);
    texture->SetParameter(TextureObject::kMagFilter, 2);
    return texture;
}

}  // namespace tyx

// ---------------------------------------------------------------------------
// Script bindings

namespace {

using tyx::TextureObject;

// Source path reported for the registered methods and for the TexParameter border error, together
// with the fixed line numbers given there.
constexpr const char* kSourcePath = "..\\lib\\varrow_misc\\Texture";

// State the bind and unbind calls pass between them. One slot of each, so nested binds overwrite
// the saved viewport.
struct SharedState {
    common::StrongHandle<tyx::FrameBufferObject> frameBuffer;
    tyx::GlRect savedViewport;
};

SharedState& Shared() {
    // Never deleted, so no destructor runs at process exit. The frame buffer is released by the
    // render-layer hook instead.
    static SharedState* state = new SharedState();  // lives to the end of the process
    return *state;
}

// The frame buffer object belongs to the device: it goes with the render layer.
void ReleaseSharedFrameBuffer() { Shared().frameBuffer = nullptr; }

// A vector3 (w = `w3`) or a vector4.
bool ReadVec4(const gmVariable& v, f32 out[4], f32 w3) {
    // A vector3 takes `w3` as its fourth part. Any other kind is left to gmGetVector4, whose
    // result decides success.
    if (v.m_type == GM_VEC3) {
        v.GetVector(out[0], out[1], out[2]);
        out[3] = w3;
        return true;
    }
    return gmGetVector4(v, out);
}

bool ReadVec4Arg(gmThread* thread, int i, const char* name, f32 out[4], f32 w3) {
    // Argument `i` is read through a fresh binding site, and a failure logs the position and name
    // given.
    if (ReadVec4(gmBindArgs(thread, GM_BIND_SITE("")).Arg(i), out, w3)) return true;
    thread->LogFormat("expecting param %d (%s) as vector3 or vector4", i, name);
    return false;
}

// Unknown names give 0, the same code as TEXTURE_WRAP_S, so gmfTexParameter treats them as a wrap
// setting.
u32 ParameterCode(const char* name) {
    static const struct {
        const char* name;
        u32 code;
    } kNames[] = {{"TEXTURE_WRAP_S", 0},          {"TEXTURE_WRAP_T", 1},     {"TEXTURE_WRAP_R", 2},
                  {"TEXTURE_MIN_FILTER", 3},      {"TEXTURE_MAG_FILTER", 4}, {"TEXTURE_MAX_ANISOTROPY", 6},
                  {"TEXTURE_MIN_LOD", 8},         {"TEXTURE_MAX_LOD", 9},    {"TEXTURE_LOD_BIAS", 10},
                  {"TEXTURE_BORDER_COLOR", 11}};
    for (const auto& n : kNames)
        if (std::strcmp(n.name, name) == 0) return n.code;
    return 0;
}

// Several names share a value: every MIPMAP form folds to 1 or 2 like NEAREST or LINEAR, CLAMP
// equals CLAMP_TO_EDGE, and unknown names give 0, the same as REPEAT.
u32 ValueCode(const char* name) {
    static const struct {
        const char* name;
        u32 value;
    } kValues[] = {{"NEAREST", 1}, {"LINEAR", 2}, {"NEAREST_MIPMAP_NEAREST", 1}, {"LINEAR_MIPMAP_NEAREST", 2},
                   {"NEAREST_MIPMAP_LINEAR", 1}, {"LINEAR_MIPMAP_LINEAR", 2}, {"CLAMP", 1}, {"REPEAT", 0},
                   {"CLAMP_TO_EDGE", 1}, {"CLAMP_TO_BORDER", 2}};
    for (const auto& v : kValues)
        if (std::strcmp(v.name, name) == 0) return v.value;
    return 0;
}

// Null when the call is not on a texture object. The callers below then return GM_EXCEPTION.
TextureObject* SelfTexture(gmThread* thread, const char* signature) {
    return gmBindArgs(thread, gmBindSite{__FILE__, __LINE__, signature}).Self<TextureObject>();
}

int gmfGetSize(gmThread* thread) {
    TextureObject* self = SelfTexture(thread, "GetSize()");
    if (!self) return GM_EXCEPTION;
    // Width and height become x and y of a vector3 with z = 0.
    thread->PushVector3(static_cast<f32>(self->GetWidth()), static_cast<f32>(self->GetHeight()), 0.0f);
    return GM_OK;
}

int gmfGetBytesAllocated(gmThread* thread) {
    if (!SelfTexture(thread, "GetBytesAllocated()")) return GM_EXCEPTION;
    // Always 0, by design of this binding.
    thread->PushInt(0);
    return GM_OK;
}

int gmfBindAsFramebuffer(gmThread* thread) {
    TextureObject* self = SelfTexture(thread, "BindAsFramebuffer()");
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // A missing self fails. A missing GL wrapper makes the call do nothing without failing.
    if (!self) return GM_EXCEPTION;
    if (!wrap) return GM_OK;
    SharedState& s = Shared();
    if (!s.frameBuffer) {
        s.frameBuffer = common::StrongHandle<tyx::FrameBufferObject>(new tyx::FrameBufferObject());
        // Registered only when a frame buffer is made. After the hook clears it, the next bind
        // makes a new one and registers again.
        tyx::AddRenderLayerShutdownHook(&ReleaseSharedFrameBuffer);
    }
    // Push, save, attach, bind: UnbindAsFramebuffer undoes these in reverse, so the order must
    // stay matched.
    wrap->PushFrameBufferObject();
    s.savedViewport = wrap->GetViewport();
    s.frameBuffer->AttachColourTexture(tyx::FrameBufferAttachmentDefs::kColour0, self);
    wrap->BindFrameBufferObject(s.frameBuffer.Get());
    // The device draws into the texture from here on.
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext(); ctx && ctx->IsFrameActive()) {
        orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext();
        if (ctx->IsSectionOpen() && dc) dc->EndSection(0);
        ctx->SetFrameBuffer(s.frameBuffer->GetFrameBuffer().Get());
        ctx->SetSectionOpen(true);
        if (dc) dc->BeginSection("RenderTexture");
    }
    // Viewport and scissor cover the whole texture, from 0 to its pixel size.
    wrap->Viewport(0, 0, self->GetWidth(), self->GetHeight());
    wrap->Scissor(0, 0, self->GetWidth(), self->GetHeight());
    return GM_OK;
}

int gmfUnbindAsFramebuffer(gmThread* thread) {
    if (!SelfTexture(thread, "UnbindAsFramebuffer()")) return GM_EXCEPTION;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return GM_OK;
    SharedState& s = Shared();
    // Unbinds before detaching so the bound object never has a missing colour target, then pops
    // the stack the bind pushed.
    wrap->BindFrameBufferObject(nullptr);
    if (s.frameBuffer) s.frameBuffer->AttachColourTexture(tyx::FrameBufferAttachmentDefs::kColour0, nullptr);
    wrap->PopFrameBufferObject();
    // Back to the frame's own target.
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext(); ctx && ctx->IsFrameActive()) {
        if (ctx->IsSectionOpen())
            if (orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext()) dc->EndSection(0);
        // Marks the section closed even when no device context ended it, then draws to the back
        // buffer again.
        ctx->SetSectionOpen(false);
        tyx::Window::Get().BindBackBuffer();
    }
    // The viewport saved by the last bind. An unbind without a bind restores a default-constructed
    // rect.
    const tyx::GlRect& r = s.savedViewport;
    wrap->Viewport(r.x, r.y, r.width, r.height);
    wrap->Scissor(r.x, r.y, r.width, r.height);
    return GM_OK;
}

int gmfTextureClear(gmThread* thread) {
    if (!SelfTexture(thread, "Clear(col)")) return GM_EXCEPTION;
    f32 c[4];
    // A vector3 colour gets alpha 0.
    if (!ReadVec4Arg(thread, 0, "col", c, 0.0f)) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) {
        wrap->SetClearColor(c[0], c[1], c[2], c[3]);
        // The argument 1 is passed through as the clear mask. Only colour is cleared, on whatever
        // target is bound.
        wrap->Clear(1);
    }
    return GM_OK;
}

int gmfSetMask(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetMask(R, G, B, W)"));
    if (!args.Self<TextureObject>()) return GM_EXCEPTION;
    static const char* const kNames[4] = {"R", "G", "B", "W"};
    i32 on[4];
    for (int i = 0; i < 4; ++i)
        if (!args.IntOrFloat(i, kNames[i], on[i])) return GM_EXCEPTION;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetColorMask(on[0] != 0, on[1] != 0, on[2] != 0, on[3] != 0);
    return GM_OK;
}

int gmfTexParameter(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("TexParameter(name, value)"));
    TextureObject* self = args.Self<TextureObject>();
    if (!self) return GM_EXCEPTION;
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    const u32 code = ParameterCode(name);
    // Codes 0 to 4 take a value name, including any unknown parameter name, which maps to 0.
    if (code <= 4) {
        const char* value = nullptr;
        if (!args.String(1, "value", value)) return GM_EXCEPTION;
        self->SetParameter(code, ValueCode(value));
    } else if (code == 11) {
        f32 colour[4];
        // A vector3 border gets alpha 1. The error names the parameter "color" at position 1.
        if (!ReadVec4(args.Arg(1), colour, 1.0f)) {
            gmBindArgs site(thread, gmBindSite{kSourcePath, 1095, "int gmfTexParameter(gmThread*)"});
            return site.Error("Expecting param %d (%s) as v3 or v4", 1, "color");
        }
        self->SetParameterVector(code, colour);
    } else {
        f32 value = 0.0f;
        if (!args.FloatOrInt(1, "value", value)) return GM_EXCEPTION;
        self->SetParameterFloat(code, value);
    }
    return GM_OK;
}

// The twelve corner vectors from argument `first` on, as four vertices of format 35.
bool ReadQuad(gmThread* thread, int first, f32 vertices[4][12]) {
    static const char* const kNames[12] = {"x0", "x1", "x2", "x3", "c0", "c1", "c2", "c3", "t0", "t1", "t2", "t3"};
    f32 v[12][4];
    for (int i = 0; i < 12; ++i)
        if (!ReadVec4Arg(thread, first + i, kNames[i], v[i], 0.0f)) return false;
    for (int k = 0; k < 4; ++k) {
        // Each vertex is 12 floats: position (x, y, 0, 1), colour (r, g, b, a), texture coordinate
        // (u, v, 0, 0). Vertex k takes argument k, 4 + k and 8 + k. Example: vertex 1 takes x1, c1
        // and t1.
        const f32 vertex[12] = {v[k][0], v[k][1], 0, 1, v[4 + k][0], v[4 + k][1], v[4 + k][2], v[4 + k][3],
                                v[8 + k][0], v[8 + k][1], 0, 0};
        std::memcpy(vertices[k], vertex, sizeof vertex);
    }
    return true;
}

// White constant colour, a blend function chosen by its two codes, blending on and capability 257
// off before each quad.
void PrepareQuadState(tyx::GlWrap& wrap) {
    wrap.SetColor(1, 1, 1, 1);
    wrap.BlendFunc(4, 5);
    wrap.Enable(tyx::kCapBlend);
    wrap.Disable(257);
}

// The standard spec of format 35, which goes with the render layer (a copy kept
// here would keep the buffers of a device that is gone).
tyx::VertexArraySpec* QuadSpec() { return tyx::GetStandardVertexArraySpec(35).Get(); }

// Argument 0 is the texture, then the 12 corner vectors. Without a GL wrapper or a default shader
// set the call does nothing and still succeeds.
int gmfDrawTexturedQuadTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawTexturedQuadTexture(texture, x0..x3, c0..c3, t0..t3)"));
    TextureObject* texture = nullptr;
    if (!args.Object(0, "texture", texture)) return GM_EXCEPTION;
    f32 vertices[4][12];
    if (!ReadQuad(thread, 1, vertices)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    tyx::DefaultShaderSet* set = wrap ? wrap->GetDefaultShaderSet() : nullptr;
    if (!set) return GM_OK;
    PrepareQuadState(*wrap);
    // The texture goes to the textured fragment shader's first argument only if that shader
    // exists. The quad is drawn either way.
    if (set->GetTexturedFragment()) set->GetTexturedFragment()->Arg<0>().SetTexture(texture);
    set->Begin();
    if (tyx::VertexArraySpec* spec = QuadSpec()) spec->DrawArrays(*wrap, 6, 4, vertices);
    set->End();
    return GM_OK;
}

// Like the texture form, but drawn between the shader's Bind and Unbind. A missing GL wrapper
// skips the draw without failing.
int gmfDrawTexturedQuadShader(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("DrawTexturedQuadShader(shader, x0..x3, c0..c3, t0..t3)"));
    plexa2d::Shader* shader = nullptr;
    if (!args.Object(0, "shader", shader)) return GM_EXCEPTION;
    f32 vertices[4][12];
    if (!ReadQuad(thread, 1, vertices)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return GM_OK;
    PrepareQuadState(*wrap);
    shader->Bind(false);
    if (tyx::VertexArraySpec* spec = QuadSpec()) spec->DrawArrays(*wrap, 6, 4, vertices);
    shader->Unbind(false);
    return GM_OK;
}

int gmfCopyScreenToTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("CopyScreenToTexture(texture)"));
    TextureObject* texture = nullptr;
    // The texture object copies nothing: the call has no effect.
    return args.Object(0, "texture", texture) ? GM_OK : GM_EXCEPTION;
}

// Mode 0 wraps with linear filtering, mode 1 clamps with linear filtering, and mode 2 wraps with
// nearest filtering, in the codes of ValueCode. Other modes return before changing anything.
int gmfSetTextureParameters(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetTextureParameters(texture, mode)"));
    TextureObject* texture = nullptr;
    i32 mode = 0;
    if (!args.Object(0, "texture", texture) || !args.Int(1, "mode", mode)) return GM_EXCEPTION;
    u32 address = 0, filter = 2;
    if (mode == 1) address = 1;
    else if (mode == 2) filter = 1;
    else if (mode != 0) return GM_OK;
    texture->SetParameter(TextureObject::kAddressU, address);
    texture->SetParameter(TextureObject::kAddressV, address);
    texture->SetParameter(TextureObject::kMinFilter, filter);
    texture->SetParameter(TextureObject::kMagFilter, filter);
    return GM_OK;
}

// Field names of the one-table form of NewTexture, resolved per machine with Get.
gmStaticKey g_vramKey("vram"), g_pathKey("path"), g_mipmapKey("mipmap"), g_biasKey("bias"), g_tiledKey("tiled"),
    g_maskKey("mask");

// Why K.NewTexture made no texture of path, in words, for its failure line.
// The loader compares a path's last four characters as written with ".tga",
// ".dds" and ".gtf": "UP.TGA" is a base name, whose suffixed files are tried.
std::string WhyNoTexture(const std::string& path, bool masked, const f32 mask[4]) {
    // Masked loads explain by the mask: all four values at or below 0 means nothing was asked for.
    if (masked) {
        if (!(mask[0] > 0.0f || mask[1] > 0.0f || mask[2] > 0.0f || mask[3] > 0.0f))
            return "the mask asks for no channel";
        return "none of the channel pictures the mask asks for (the path with \"_r.jpg\", \"_g.jpg\", \"_b.jpg\" "
               "or \"_a.jpg\" added) loads";
    }
    const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : std::string();
    if (ext == ".dds" || ext == ".gtf") {
        // A .crn beside the file also counts as present, so an existing file or crunch file is
        // reported as unreadable rather than missing.
        const std::string crunch = path.substr(0, path.size() - 4) + ".crn";
        return FileExistsWithGzip(path.c_str()) || FileExistsWithGzip(crunch.c_str())
                   ? "the device cannot read it as a DDS or crunch texture"
                   : "no such file";
    }
    // Lower-cased only to spot the case mismatch. Example: "UP.TGA" folds to ".tga" and gets the
    // wording about comparison as written.
    std::string folded = ext;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const bool otherCase = folded == ".tga" || folded == ".dds" || folded == ".gtf";
    return (otherCase ? "extensions are compared as written with .tga, .dds and .gtf, so \"" + orm::ShownInLine(ext) +
                            "\" is none of them: the path"
                      : std::string("the path does not end in .tga, .dds or .gtf, compared as written, so it")) +
           " was taken as a base name, and none of the files it names with \"_alpha.jpg\", \"_noalpha.jpg\", "
           "\".tga\" or \".dds\" added loads";
}

// Strings, null and other kinds count as zero.
bool NonZero(const gmVariable& v) { return (v.IsInt() && v.m_int != 0) || (v.IsFloat() && v.m_float != 0.0f); }
// Other kinds read as 0.
f32 AsFloat(const gmVariable& v) { return v.IsFloat() ? v.m_float : v.IsInt() ? static_cast<f32>(v.m_int) : 0.0f; }

int gmfNewTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewTexture(...)"));
    gmMachine* machine = thread->GetMachine();
    tyx::VramManagerHandle vram;
    std::string path;
    bool mipmap = false, tiled = false, useMask = false;
    f32 bias = 0.0f, mask[4] = {0, 0, 0, 0};
    const gmVariable first = args.Arg(0);
    // The table form is taken only for exactly one table argument. Any other call reads positional
    // arguments.
    if (args.Count() == 1 && first.m_type == GM_TABLE) {
        gmTableObject* table = first.GetTableObjectSafe();
        GetTableObjectField(thread, table, g_vramKey, vram);
        GetTableStringField(thread, table, g_pathKey, path);
        mipmap = NonZero(table->Get(g_mipmapKey.Get(machine)));
        bias = AsFloat(table->Get(g_biasKey.Get(machine)));
        tiled = NonZero(table->Get(g_tiledKey.Get(machine)));
        const gmVariable m = table->Get(g_maskKey.Get(machine));
        // In the table form the channel pictures are used only when a mask field reads as a
        // vector3 or vector4.
        useMask = ReadVec4(m, mask, 0.0f);
    } else {
        tyx::VramManager* manager = nullptr;
        // The trailing true lets vram be passed as null.
        if (!args.Object(0, "vram", manager, true)) return GM_EXCEPTION;
        vram = manager;
        const char* text = nullptr;
        if (!args.String(1, "path", text)) return GM_EXCEPTION;
        // Copied with the string's own length so an embedded NUL survives for the check below.
        path.assign(text, size_t(args.Arg(1).m_string->GetLength()));
        mipmap = NonZero(args.Arg(2));
        bias = AsFloat(args.Arg(3));
        tiled = NonZero(args.Arg(4));
        useMask = NonZero(args.Arg(5));
        // A positional mask is optional. Without it, usemask set gives an all-zero mask, which
        // loads nothing and is reported as asking for no channel.
        if (args.Has(6) && !ReadVec4Arg(thread, 6, "mask_param", mask, 0.0f)) return GM_EXCEPTION;
    }
    // A path with a NUL in it loads nothing: the call fails as when nothing loads.
    if (gmPathHoldsNul(path)) return gmPathRefusedError(thread, "K.NewTexture", path);
    tyx::TextureHandle texture = useMask ? tyx::LoadMaskedTexture2D(vram, path.c_str(), mipmap, bias, tiled, mask)
                                         : tyx::LoadTexture2D(vram, path.c_str(), mipmap, bias, tiled);
    if (!texture) {
        // The failure line shows the path and the reason WhyNoTexture derives from the same
        // inputs.
        thread->LogFormat("Texture: Failed loading \"%s\" ! (%s)", orm::ShownInLine(path).c_str(),
                          WhyNoTexture(path, useMask, mask).c_str());
        return GM_EXCEPTION;
    }
    // The script value takes a strong reference to the texture, which the doc page says lasts
    // until collection.
    StrongWrapper<TextureObject>::Push(thread, texture.Get());
    return GM_OK;
}

// Builds one method record for a script name and function, reporting kSourcePath and the given
// line.
#define TEXTURE_METHOD(scriptName, function, line) \
    gmBindingRecord { &function, GM_BIND_METHOD, scriptName, 0, GM_BIND_FUNCTION, #function, kSourcePath, line }

const gmBindingRecord kRecords[] = {
    TEXTURE_METHOD("GetSize", gmfGetSize, 1180),
    TEXTURE_METHOD("GetBytesAllocated", gmfGetBytesAllocated, 1181),
    TEXTURE_METHOD("BindAsFramebuffer", gmfBindAsFramebuffer, 1182),
    TEXTURE_METHOD("UnbindAsFramebuffer", gmfUnbindAsFramebuffer, 1183),
    TEXTURE_METHOD("Clear", gmfTextureClear, 1184),
    TEXTURE_METHOD("SetMask", gmfSetMask, 1185),
    TEXTURE_METHOD("TexParameter", gmfTexParameter, 1186),
};
// The record count comes from the array size, so adding a record needs no other change.
const gmBindingClass kClass = {"Texture", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

GM_DOC_TYPE_PAGE("Texture", "drawing",
                 "A 2D picture in video memory for drawing, shaders and drawing into (as a render target).",
                 "Made by `K.NewTexture( vram, path, ... )` or by the shader library's texture creation; it goes when "
                 "the last value holding it is collected.",
                 "");

const gmDocRow kTextureDocs[] = {
    {"GetSize", "", "vector -- (width, height, 0) in pixels", "The texture's size."},
    {"GetBytesAllocated", "", "int -- always 0", "The video memory the texture takes; not counted on this system."},
    {"BindAsFramebuffer", "", "nothing",
     "Draws into the texture from now on, with the viewport and scissor set to its whole size in pixels. Bindings "
     "do not nest: only the last one's previous viewport is kept."},
    {"UnbindAsFramebuffer", "", "nothing",
     "Draws into the previous target again and restores the viewport and scissor saved by `BindAsFramebuffer`."},
    {"Clear", "col: vector or vector4 -- 0-1 colour (r, g, b, a), alpha 0 for a vector", "nothing",
     "Clears the colour of the current target (bind the texture first to clear the texture). A colour of another "
     "kind is an error and the call fails."},
    {"SetMask",
     "R: int or float -- 0 locks red; G: int or float -- 0 locks green; B: int or float -- 0 locks blue; "
     "W: int or float -- 0 locks alpha",
     "nothing",
     "Sets which colour channels later drawing writes; a value is truncated to an integer and non-zero writes. A "
     "value of another kind is an error and the call fails."},
    {"TexParameter",
     "name: string -- TEXTURE_WRAP_S, TEXTURE_WRAP_T, TEXTURE_WRAP_R, TEXTURE_MIN_FILTER, TEXTURE_MAG_FILTER, "
     "TEXTURE_LOD_BIAS, TEXTURE_BORDER_COLOR (TEXTURE_MAX_ANISOTROPY, TEXTURE_MIN_LOD and TEXTURE_MAX_LOD do nothing, "
     "any other name is TEXTURE_WRAP_S); "
     "value: string or float or int or vector or vector4 -- for a wrap or filter a name (NEAREST, LINEAR, the "
     "MIPMAP forms, CLAMP, REPEAT, CLAMP_TO_EDGE, CLAMP_TO_BORDER, others are REPEAT), for the border a 0-1 colour "
     "(alpha 1 for a vector), else a number",
     "nothing",
     "Sets one sampling parameter of the texture. A value of the wrong kind for the parameter is an error and the "
     "call fails."},
};
GM_DOC_TYPE("Texture", kTextureDocs);

// Shared argument text for both quad-drawing doc rows, listing the 12 corner vectors in the order
// ReadQuad reads them.
#define QUAD_CORNERS                                                                                          \
    "x0: vector or vector4 -- first corner in screen pixels (x, y); x1: vector or vector4 -- second corner, same space; "                  \
    "x2: vector or vector4 -- third corner, same space; x3: vector or vector4 -- fourth corner, same space; c0: vector or vector4 -- first corner's 0-1 colour "       \
    "(alpha 0 for a vector); c1: vector or vector4 -- second corner's colour; c2: vector or vector4 -- third corner's colour; c3: vector or vector4 -- fourth corner's colour; "           \
    "t0: vector or vector4 -- first corner's texture coordinate (u, v), 0-1; t1: vector or vector4 -- second corner's texture coordinate; "         \
    "t2: vector or vector4 -- third corner's texture coordinate; t3: vector or vector4 -- fourth corner's texture coordinate"

const gmDocRow kTextureFunctionDocs[] = {
    {"NewTexture",
     "vram: VramManager or null or table -- the manager, or one table with fields vram, path, mipmap, bias, tiled "
     "and mask (a vector4 that selects the channel pictures); "
     "path: string -- a .dds, .gtf or .tga file (the extension compared as written: a path ending in .TGA is a "
     "base name), or a base name tried as NAME_alpha.jpg with NAME_color.jpg, NAME_noalpha.jpg, NAME.tga, then "
     "NAME.dds; "
     "mipmap: int = 0 -- non-zero builds mipmaps; bias: float or int = 0 -- mipmap level bias; "
     "tiled: int = 0 -- non-zero keeps the default clamped sampling; usemask: int = 0 -- non-zero loads the channel "
     "pictures NAME_r.jpg, NAME_g.jpg, NAME_b.jpg and NAME_a.jpg; "
     "mask_param: vector or vector4 = (0, 0, 0, 0) -- which channel pictures to load (above 0 loads)",
     "Texture",
     "Loads a texture from files, wrapping and linearly filtered unless tiled. When nothing can be loaded the "
     "call logs \"Texture: Failed loading\" with the path and the reason and fails; a mask of another kind is an "
     "error too."},
    {"DrawTexturedQuadTexture", "texture: Texture -- the image drawn on the quad; " QUAD_CORNERS, "nothing",
     "Draws a quad with the texture, blended by its alpha, the corners in the order given. An argument of another "
     "kind is an error and the call fails."},
    {"DrawTexturedQuadShader", "shader: Shader -- the shader the quad is drawn with; " QUAD_CORNERS, "nothing",
     "Draws a quad with the shader's first pass, blended by alpha, the corners in the order given. An argument of "
     "another kind is an error and the call fails."},
    {"CopyScreenToTexture", "texture: Texture -- the texture that would receive the screen", "nothing",
     "Does nothing on this system (the screen is not copied). Anything but a texture is an error and the call fails."},
    {"SetTextureParameters", "texture: Texture -- the texture to change; mode: int -- 0 wrap and linear, 1 clamp and linear, 2 wrap and nearest",
     "nothing", "Sets the texture's wrapping and filtering in one call; other modes change nothing."},
};
GM_DOC_TABLE("K", kTextureFunctionDocs);

}  // namespace

// Registers the Texture type with gmfNewTexture as its maker, then adds the four K functions one
// entry at a time.
void RegisterTextureScriptLib(gmMachine* machine) {
    StrongWrapper<TextureObject>::Register(machine, kClass, &gmfNewTexture);
    static const gmFunctionEntry kGlobals[] = {
        {"DrawTexturedQuadTexture", &gmfDrawTexturedQuadTexture, nullptr},
        {"DrawTexturedQuadShader", &gmfDrawTexturedQuadShader, nullptr},
        {"CopyScreenToTexture", &gmfCopyScreenToTexture, nullptr},
        {"SetTextureParameters", &gmfSetTextureParameters, nullptr},
    };
    for (const gmFunctionEntry& entry : kGlobals) machine->AddFunctionTable(&entry, 1, "K");
}
