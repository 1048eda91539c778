// Crunch files as textures: the ".crn" twin of a texture name, read whole and
// decoded level by level into the engine's block formats, with the decoder's
// memory on the calling thread's engine allocator.
#pragma once
#include "engine/core/string.h"
#include "engine/file/file_system.h"
#include "engine/gfx/crunch/crunch_decoder.h"

namespace orm {

// The decoder's memory hooks. Reallocation: a null block allocates, size 0
// frees and gives null, a resize in place (a block, a size, moving not
// allowed) is refused with null and leaves the block; the actual size, when
// asked for, is the requested one. Size: the allocator's usable size.
void* CrunchRealloc(void* p, size_t size, size_t* actualSize, bool movable, void* user);
size_t CrunchBlockSize(void* p, void* user);
// Installs the two hooks; every load does this before it decodes.
void InstallCrunchMemoryHooks();

// The engine format of a crunch format: DXT1 1, DXT3 3, DXT5 and its swizzled
// forms and DXT5A 5; 0 for the others (two-channel and ETC formats).
u32 PixelFormatFromCrunchFormat(u32 crunchFormat);

class CrunchTextureFile_c {
public:
    CrunchTextureFile_c() = default;
    ~CrunchTextureFile_c();
    CrunchTextureFile_c(const CrunchTextureFile_c&) = delete;
    CrunchTextureFile_c& operator=(const CrunchTextureFile_c&) = delete;

    // The name with its extension replaced by ".crn" (appended when it has none).
    static String_c CrunchName(const char* name);

    // Reads the file whole, installs the memory hooks, reads the texture
    // information and maps the format. False, with a message on the debug
    // output, for a file that cannot be read, a bad header, a format without an
    // engine code or more than one face.
    bool Read(const char* crunchName);
    u32 GetWidth() const { return m_info.width; }
    u32 GetHeight() const { return m_info.height; }
    u32 GetLevelCount() const { return m_info.levels; }
    u32 GetPixelFormat() const { return m_format; }

    // Decodes the palettes and code tables; false (with a message) on a bad file.
    bool Begin();
    // Unpacks one level into dst: block rows `rowPitch` bytes apart within
    // `dstSize` bytes. DXT5A's 8-byte blocks are widened to DXT5 blocks (the
    // alpha block, then an opaque white colour block), so the destination
    // takes rows of 16-byte blocks.
    bool UnpackLevel(u32 level, void* dst, u32 dstSize, u32 rowPitch);

private:
    bool Failed(const char* what);

    String_c m_name;
    ByteBuffer_s m_bytes;
    crunch::TextureInfo_s m_info;
    crunch::Context_s* m_context = nullptr;
    u32 m_format = 0;
};

}  // namespace orm
