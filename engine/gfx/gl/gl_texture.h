// The OpenGL texture: the engine's texture resource over a GL texture with
// immutable storage, created empty, as a render target, or from a crunch or
// DDS file. Each engine pixel format gets a GL format, an upload and a
// component swizzle that sample as Direct3D samples its format. GL runs on the
// device's thread only: a texture filled on another thread keeps its levels
// on the CPU and becomes a GL texture at its first bind.
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/common/native_memory.h"
#include "engine/gfx/texture.h"

namespace orm {

// How an engine pixel format lives in GL. CPU-side levels (locks, uploads,
// files) hold whole 4x4 blocks for the compressed formats, else rows of
// `texelBytes` a texel.
struct GlPixelFormat_s {
    GLenum internal = 0;  // 0: no GL texture (P8)
    GLenum format = 0;    // upload format; 0 for the compressed formats
    GLenum type = 0;
    u32 texelBytes = 0;   // 0 for the compressed formats
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};
// The GL form of an engine format; "any other" format is 32-bit B8G8R8A8 sRGB,
// as Direct3D's table has it.
const GlPixelFormat_s& GlPixelFormat(u32 format);
GLenum GlInternalFormat(u32 format);
// The engine format of an adopted GL texture's internal format; 0 for others.
u32 PixelFormatFromGl(GLenum internal);

class GlTexture_c final : public Texture_c {
public:
    ~GlTexture_c() override;
    i32 GetTypeIndex() const override;
    void Unload() override;
    // Levels 0: the full chain. Formats 36 to 39 bind as depth; usage 0x20
    // makes a render target, 0x02 a texture the CPU writes, 0x10 and 0x100 one
    // it reads back. GL textures can serve all of these; the usage is kept.
    bool Create(u32 width, u32 height, u32 levels, u32 format, u32 images, u32 usage) override;
    // The crunch file of the name first (its extension replaced by ".crn"):
    // unpacked level by level, then the texture made with every level. When no
    // crunch file exists, the DDS file of the name itself. False, and no
    // storage, on any failure (a crunch file that fails is not followed by
    // the DDS file).
    bool LoadFromFile(const char* name) override;
    // Maps a level into CPU memory: mode 2 and 3 read the level first, any
    // other mode starts with undefined contents. One level at a time.
    bool Lock(TextureLock_s* lock, u32 level, u32 mode) override;
    // Writes a write lock's level back.
    void Unlock(u32 level) override;
    bool UpdateLevel(u32 level, const void* pixels) override;
    // Takes over a GL texture (0: false): its size, levels and format; true
    // when the engine knows the format.
    bool Adopt(GLuint native, bool flag);
    // Storage of a depth-stencil or multisampled surface: one level of the GL
    // format, with `samples` samples (1: an ordinary two-dimensional texture).
    bool CreateSurface(u32 width, u32 height, u32 format, GLenum internalFormat, u32 samples);

    // The GL name, made (and the waiting levels uploaded) on first use on the
    // GL thread.
    GLuint Realize();
    GLenum GetInternalFormat() const { return m_internal; }
    u32 GetSamples() const { return m_samples; }
    u32 GetUsage() const { return m_usage; }
    // The layout of a level on the CPU side.
    LevelLayout_s Layout(u32 level) const;

private:
    bool Describe(u32 width, u32 height, u32 levels, u32 format);
    // Charges the storage Describe and the sample count give (native_memory.h).
    void ChargeStorage();
    void Upload(u32 level, const void* data);
    // Hands a level's data to GL now when it can, else keeps it waiting.
    void Store(u32 level, const u8* data, u64 size);

    GLuint m_name = 0;
    const GlPixelFormat_s* m_gl = nullptr;
    GLenum m_internal = 0;  // the format's, or a surface's own
    u32 m_samples = 1;
    u32 m_usage = 0;
    bool m_adopted = false;
    common::NativeCharge m_charge;  // the storage, every level and sample
    std::string m_label;                   // the file it came from
    std::vector<std::vector<u8>> m_waiting;  // per level: data waiting for the GL thread
    std::vector<u8> m_lockData;
    u32 m_lockedLevel = ~0u;
    u32 m_lockMode = 0;
};

}  // namespace orm
