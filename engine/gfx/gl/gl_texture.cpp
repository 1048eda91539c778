/*
 * Keeps 2D textures for the GL device. A fixed table maps engine pixel format codes to GL formats,
 * swizzles and texel sizes, and GlTexture_c uses it to size levels, charge native memory and make
 * immutable GL storage. Level data that arrives away from the GL thread, from creation, updates,
 * locks or file loads, waits in per-level CPU copies. It stays there until Realize runs on the GL
 * thread, makes the texture and uploads it. Locks stage one level at a time in a CPU buffer, and
 * Unlock writes that buffer back through the same Store path.
 */
#include "engine/gfx/gl/gl_texture.h"

#include <cstring>

#include "engine/file/mount_manager.h"
#include "engine/gfx/crunch_texture.h"
#include "engine/gfx/dds_reader.h"
#include "engine/gfx/gl/gl_objects.h"

namespace orm {
namespace {

// Swizzle arrays hold GLint, so these enum values are kept in that type.
constexpr GLint kOne = GL_ONE;
constexpr GLint kZero = GL_ZERO;

// An uncompressed format. Its nonzero texel size is what sends Layout, Upload and Lock down the
// per-texel paths.
GlPixelFormat_s Plain(GLenum internal, GLenum format, GLenum type, u32 bytes) {
    GlPixelFormat_s f;
    f.internal = internal;
    f.format = format;
    f.type = type;
    f.texelBytes = bytes;
    return f;
}
// A block-compressed format: only the internal format is set, and a zero texelBytes sends Layout,
// Upload and Lock down the compressed paths.
GlPixelFormat_s Compressed(GLenum internal) {
    GlPixelFormat_s f;
    f.internal = internal;
    return f;
}
// The same with the sampled alpha fixed at one.
GlPixelFormat_s Opaque(GlPixelFormat_s f) {
    f.swizzle[3] = kOne;
    return f;
}

struct FormatTable_s {
    GlPixelFormat_s codes[41];
    // Any code without an entry of its own, including codes past the end of the table, maps to
    // 8-bit sRGB read from BGRA bytes.
    GlPixelFormat_s other = Plain(GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
    FormatTable_s() {
        for (GlPixelFormat_s& f : codes) f = other;
        // DXT2 and DXT4 blocks are laid out as DXT3 and DXT5 blocks.
        codes[kPixelDxt1] = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
        codes[kPixelDxt2] = codes[kPixelDxt3] = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
        codes[kPixelDxt4] = codes[kPixelDxt5] = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        // A8 samples as (0, 0, 0, a); L8 and R8 as (r, 0, 0, 1), as Direct3D's R8.
        codes[kPixelA8] = Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
        // GL_ZERO and GL_ONE are swizzle sources that give constants, so red is moved into alpha
        // and the colour reads zero.
        codes[kPixelA8].swizzle[0] = codes[kPixelA8].swizzle[1] = codes[kPixelA8].swizzle[2] = kZero;
        codes[kPixelA8].swizzle[3] = GL_RED;
        codes[kPixelL8] = codes[kPixelR8] = codes[kPixelTypeless8] = Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
        codes[kPixelP8] = GlPixelFormat_s{};  // no palettes on the device
        codes[kPixelV8U8] = Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2);
        // The 16-bit layouts, packed as the files hold them.
        codes[kPixelR5G6B5] = Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2);
        codes[kPixelA1R5G5B5] = Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2);
        codes[kPixelX1R5G5B5] = Opaque(codes[kPixelA1R5G5B5]);
        codes[kPixelA4R4G4B4] = Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2);
        codes[kPixelX4R4G4B4] = Opaque(codes[kPixelA4R4G4B4]);
        // 24-bit texels are widened by GL (alpha one).
        codes[kPixelR8G8B8] = Plain(GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE, 3);
        codes[kPixelA8R8G8B8] = Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4);
        codes[kPixelA8B8G8R8] = Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        codes[kPixelX8R8G8B8] = Opaque(codes[kPixelA8R8G8B8]);
        codes[kPixelX8B8G8R8] = Opaque(codes[kPixelA8B8G8R8]);
        codes[kPixelA2B10G10R10] = Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4);
        codes[kPixelR16F] = Plain(GL_R16F, GL_RED, GL_HALF_FLOAT, 2);
        codes[kPixelG16R16F] = Plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4);
        codes[kPixelA16B16G16R16F] = Plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8);
        codes[kPixelR32F] = Plain(GL_R32F, GL_RED, GL_FLOAT, 4);
        codes[kPixelG32R32F] = Plain(GL_RG32F, GL_RG, GL_FLOAT, 8);
        codes[kPixelA32B32G32R32F] = Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16);
        codes[kPixelD24S8] = Plain(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4);
        codes[kPixelD16] = Plain(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2);
        codes[kPixelD32F] = Plain(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
        codes[kPixelD32FS8] = Plain(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8);
    }
};
// Built once at static initialisation; GlPixelFormat hands out references into it, and textures
// keep those references as m_gl.
const FormatTable_s kFormats;

// Tight rows in and out of GL.
struct PixelStore_s {
    // With an alignment of 1, rows of any byte width pass with no padding. A 5-texel R8G8B8 row is
    // 15 bytes, which the default alignment of 4 would read as 16. The destructor puts back the
    // default of 4.
    PixelStore_s() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~PixelStore_s() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
};

}  // namespace

const GlPixelFormat_s& GlPixelFormat(u32 format) {
    // Codes of 41 and above get the fallback entry rather than reading past the array.
    return format < sizeof kFormats.codes / sizeof kFormats.codes[0] ? kFormats.codes[format] : kFormats.other;
}

GLenum GlInternalFormat(u32 format) { return GlPixelFormat(format).internal; }

// The reverse mapping, used for adopted textures; only the internal formats listed here are
// recognised.
u32 PixelFormatFromGl(GLenum internal) {
    switch (internal) {
        case GL_RGBA32F: return kPixelA32B32G32R32F;
        case GL_RGBA16F: return kPixelA16B16G16R16F;
        case GL_RG32F: return kPixelG32R32F;
        case GL_DEPTH32F_STENCIL8: return kPixelD32FS8;
        case GL_RGB10_A2: return kPixelA2B10G10R10;
        case GL_RGBA8: return kPixelA8R8G8B8;  // as the back buffer's B8G8R8A8
        case GL_RG16F: return kPixelG16R16F;
        case GL_DEPTH_COMPONENT32F: return kPixelD32F;
        case GL_R32F: return kPixelR32F;
        case GL_DEPTH24_STENCIL8: return kPixelD24S8;
        case GL_RG8: return kPixelV8U8;
        case GL_DEPTH_COMPONENT16: return kPixelD16;
        case GL_R16F: return kPixelR16F;
        case GL_R8: return kPixelR8;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return kPixelDxt1;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return kPixelDxt3;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return kPixelDxt5;
        default: return kPixelUnknown;
    }
}

GlTexture_c::~GlTexture_c() {
    // Off the GL thread the name stays for the context to free at teardown.
    if (m_name && IsGlThread()) glDeleteTextures(1, &m_name);
}

// Every loader and creator starts from this empty state. A m_lockedLevel of ~0u means that no
// level is locked.
void GlTexture_c::Unload() {
    if (m_name && IsGlThread()) glDeleteTextures(1, &m_name);
    m_name = 0;
    m_gl = nullptr;
    m_internal = 0;
    m_samples = 1;
    m_usage = 0;
    m_adopted = false;
    m_label.clear();
    m_waiting.clear();
    m_lockData.clear();
    m_lockedLevel = ~0u;
    width = height = format = 0;
    m_levelCount = m_imageCount = 0;
    m_charge.Set(0);
}

// For example, a 256 by 256 A8R8G8B8 texture with one level is 262144 bytes, which is charged as
// 1048576 with four samples.
void GlTexture_c::ChargeStorage() {
    u64 bytes = 0;
    for (u32 level = 0; level < m_levelCount; ++level) bytes += Layout(level).Size();
    m_charge.Set(bytes * m_samples);
}

// Callers treat an empty layout with zero rows as the sign of a missing format or a level past the
// count. Uncompressed sizes halve at each level but never drop below one: a 10 by 3 texture at
// level 2 is 2 by 1.
LevelLayout_s GlTexture_c::Layout(u32 level) const {
    if (!m_gl || level >= m_levelCount) return {};
    if (!m_gl->texelBytes) return GetLevelLayout(format, width, height, level);
    LevelLayout_s out;
    out.width = width >> level ? width >> level : 1;
    out.height = height >> level ? height >> level : 1;
    out.rowBytes = out.width * m_gl->texelBytes;
    out.rows = out.height;
    return out;
}

bool GlTexture_c::Describe(u32 w, u32 h, u32 levels, u32 fmt) {
    const GlPixelFormat_s& gl = GlPixelFormat(fmt);
    levels = GetCreatedLevelCount(w, h, levels);
    // A zero adjusted level count or an unknown internal format rejects the description before any
    // member changes.
    if (!gl.internal || !levels) return false;
    m_gl = &gl;
    m_internal = gl.internal;
    width = w;
    height = h;
    format = fmt;
    m_levelCount = levels;
    m_imageCount = 1;
    ChargeStorage();
    return true;
}

bool GlTexture_c::Create(u32 w, u32 h, u32 levels, u32 fmt, u32 images, u32 usage) {
    (void)images;
    Unload();
    if (!Describe(w, h, levels, fmt)) return false;
    m_usage = usage;
    Realize();
    return true;
}

bool GlTexture_c::CreateSurface(u32 w, u32 h, u32 fmt, GLenum internal, u32 samples) {
    Unload();
    // The Unload inside the failure branch clears whatever a successful Describe had already set.
    if (!internal || samples == 0 || !Describe(w, h, 1, fmt)) {
        Unload();
        return false;
    }
    // The sample count is checked only where GL can be asked; away from the thread it is accepted
    // unchecked.
    if (IsGlThread() && !GlSupportsSamples(internal, samples)) {
        Unload();
        return false;
    }
    // The caller's internal format replaces the table's, while m_gl still gives the layout of the
    // engine format.
    m_internal = internal;
    m_samples = samples;
    ChargeStorage();
    m_usage = kTextureUsageRenderTarget;
    Realize();
    return true;
}

GLuint GlTexture_c::Realize() {
    // Away from the GL thread, or with no format, nothing is made and the current name, possibly
    // 0, is returned.
    if (!m_gl || !IsGlThread()) return m_name;
    // Multisampled storage takes no level data, because UpdateLevel and Lock refuse it, so this
    // path returns without flushing waiting copies.
    if (!m_name && m_samples > 1) {
        glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &m_name);
        glTextureStorage2DMultisample(m_name, static_cast<GLsizei>(m_samples), m_internal, static_cast<GLsizei>(width),
                                      static_cast<GLsizei>(height), GL_TRUE);
        return m_name;
    }
    if (!m_name) {
        glCreateTextures(GL_TEXTURE_2D, 1, &m_name);
        glTextureStorage2D(m_name, static_cast<GLsizei>(m_levelCount), m_internal, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
        glTextureParameteri(m_name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(m_name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(m_name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levelCount) - 1);
        // The swizzle makes formats such as A8 and X8R8G8B8 sample as the table says.
        glTextureParameteriv(m_name, GL_TEXTURE_SWIZZLE_RGBA, m_gl->swizzle);
        if (!m_label.empty() && glObjectLabel) glObjectLabel(GL_TEXTURE, m_name, -1, m_label.c_str());
    }
    // Waiting levels are uploaded and then dropped, so a later Realize does not send them again;
    // an empty entry is a level that never received data.
    for (u32 level = 0; level < m_waiting.size(); ++level)
        if (!m_waiting[level].empty()) Upload(level, m_waiting[level].data());
    m_waiting.clear();
    return m_name;
}

void GlTexture_c::Upload(u32 level, const void* data) {
    const LevelLayout_s l = Layout(level);
    // Nothing is sent without a GL name, data and a valid level.
    if (!m_name || !data || !l.rows) return;
    PixelStore_s store;
    const GLsizei w = static_cast<GLsizei>(l.width), h = static_cast<GLsizei>(l.height);
    if (!m_gl->texelBytes)
        glCompressedTextureSubImage2D(m_name, static_cast<GLint>(level), 0, 0, w, h, m_gl->internal,
                                      static_cast<GLsizei>(l.Size()), data);
    else
        glTextureSubImage2D(m_name, static_cast<GLint>(level), 0, 0, w, h, m_gl->format, m_gl->type, data);
}

void GlTexture_c::Store(u32 level, const u8* data, u64 size) {
    // The direct path needs a name from Realize. Otherwise the level is copied into m_waiting,
    // which is grown to the level count, and the copy replaces any earlier one for that level.
    if (IsGlThread() && Realize()) {
        Upload(level, data);
        return;
    }
    if (m_waiting.size() < m_levelCount) m_waiting.resize(m_levelCount);
    m_waiting[level].assign(data, data + size);
}

bool GlTexture_c::UpdateLevel(u32 level, const void* pixels) {
    const LevelLayout_s l = Layout(level);
    // Refuses while any level is locked, for multisampled textures, and for any level that Layout
    // rejects.
    if (!pixels || !l.rows || m_lockedLevel != ~0u || m_samples > 1) return false;
    Store(level, static_cast<const u8*>(pixels), l.Size());
    return true;
}

bool GlTexture_c::Lock(TextureLock_s* lock, u32 level, u32 mode) {
    const LevelLayout_s l = Layout(level);
    if (!lock || !l.rows || m_lockedLevel != ~0u || m_samples > 1) return false;
    const bool read = mode == kTextureLockRead || mode == kTextureLockReadWrite;
    // Realize here also uploads any waiting levels, so a read from GL sees them.
    const bool onGl = IsGlThread() && Realize();
    if (read && !onGl && m_name) return false;  // GL holds the level, and GL is not here
    m_lockData.resize(l.Size());
    // A read fills the staging buffer from GL, else from the waiting copy, else with zeros. A
    // write-only lock leaves it unfilled, yet Unlock stores the whole buffer.
    if (read) {
        if (onGl) {
            PixelStore_s store;
            const GLsizei size = static_cast<GLsizei>(m_lockData.size());
            if (!m_gl->texelBytes)
                glGetCompressedTextureImage(m_name, static_cast<GLint>(level), size, m_lockData.data());
            else
                glGetTextureImage(m_name, static_cast<GLint>(level), m_gl->format, m_gl->type, size,
                                  m_lockData.data());
        } else if (level < m_waiting.size() && !m_waiting[level].empty()) {
            std::memcpy(m_lockData.data(), m_waiting[level].data(), m_lockData.size());
        } else {
            std::memset(m_lockData.data(), 0, m_lockData.size());
        }
    }
    lock->data = m_lockData.data();
    lock->rowPitch = l.rowBytes;
    lock->slicePitch = static_cast<u32>(l.Size());
    // Only one level can be locked at a time; at Unlock, m_lockMode decides whether the data goes
    // back.
    m_lockedLevel = level;
    m_lockMode = mode;
    return true;
}

void GlTexture_c::Unlock(u32 level) {
    // An unlock of any level other than the locked one is ignored.
    if (level != m_lockedLevel) return;
    m_lockedLevel = ~0u;
    // Written data goes through Store, so it is uploaded at once on the GL thread and waits for
    // Realize anywhere else.
    if (m_lockMode != kTextureLockRead) Store(level, m_lockData.data(), m_lockData.size());
}

bool GlTexture_c::LoadFromFile(const char* name) {
    Unload();
    if (!name) return false;
    const String_c crunchName = CrunchTextureFile_c::CrunchName(name);
    MountManager_c* mounts = GetMountManager();
    // A crunched file, when the mounts have one, is used in place of the DDS file of the same
    // name.
    if (mounts && mounts->Exists(crunchName.CStr())) {
        CrunchTextureFile_c file;
        if (!file.Read(crunchName.CStr()) ||
            !Describe(file.GetWidth(), file.GetHeight(), file.GetLevelCount(), file.GetPixelFormat()) ||
            !file.Begin()) {
            Unload();
            return false;
        }
        // Every level unpacked first, then one texture made with all of them.
        std::vector<std::vector<u8>> levels(m_levelCount);
        for (u32 i = 0; i < m_levelCount; ++i) {
            const LevelLayout_s l = Layout(i);
            levels[i].resize(l.Size());
            if (!file.UnpackLevel(i, levels[i].data(), static_cast<u32>(l.Size()), l.rowBytes)) {
                Unload();
                return false;
            }
        }
        // All levels become waiting copies, and one Realize uploads them together on the GL
        // thread; elsewhere they keep waiting. The label is set first, so the new GL texture gets
        // it.
        m_waiting = std::move(levels);
        m_label = name;
        Realize();
        return true;
    }
    DdsReader dds;
    // Only DDS files of the plain 2D kind are accepted.
    if (!dds.Load(name) || dds.GetKind() != kTexture2D ||
        !Describe(dds.GetWidth(), dds.GetHeight(), dds.GetLevelCount(), dds.GetFormat())) {
        Unload();
        return false;
    }
    m_label = name;
    for (u32 i = 0; i < m_levelCount; ++i) {
        u32 size = 0;
        const u8* data = dds.GetLevel(i, &size, nullptr);
        // Each level's size must match its layout exactly, because Upload and Lock read that many
        // bytes.
        if (!data || size != Layout(i).Size()) {
            Unload();
            return false;
        }
        Store(i, data, size);
    }
    return true;
}

bool GlTexture_c::Adopt(GLuint native, bool flag) {
    Unload();
    if (!native || !IsGlThread()) return false;
    GLint w = 0, h = 0, internal = 0, levels = 0;
    glGetTextureLevelParameteriv(native, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(native, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTextureLevelParameteriv(native, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // GL_TEXTURE_IMMUTABLE_LEVELS is 0 for textures made without immutable storage, and such a
    // texture counts as one level.
    glGetTextureParameteriv(native, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    // The name is kept whatever the format, so a false return still leaves the texture holding it.
    m_name = native;
    m_adopted = flag;
    width = static_cast<u32>(w);
    height = static_cast<u32>(h);
    format = PixelFormatFromGl(static_cast<GLenum>(internal));
    m_gl = format ? &GlPixelFormat(format) : nullptr;
    m_internal = static_cast<GLenum>(internal);
    m_levelCount = levels > 0 ? static_cast<u32>(levels) : 1;
    m_imageCount = 1;
    return format != kPixelUnknown;
}

}  // namespace orm
