/*
 * Loads a crunch texture for the engine. Read pulls the whole file into a buffer the object owns,
 * checks its header through the decoder and maps its format to an engine pixel format. Begin then
 * opens a decoding context over that same buffer; UnpackLevel uses the context level by level, and
 * the destructor closes it. The decoder allocates through hooks that forward to the calling
 * thread's allocator. DXT5A levels come out as 8-byte blocks and are widened in place to 16-byte
 * DXT5 blocks.
 */
#include "engine/gfx/crunch_texture.h"

#include <cstring>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/pixel_format.h"

namespace orm {

namespace {

// Crunch textures are at most 4096 pixels a side, block-compressed: some
// megabytes.
constexpr u64 kMaxCrunchFileBytes = u64(64) << 20;

}  // namespace

void* CrunchRealloc(void* p, size_t size, size_t* actualSize, bool movable, void*) {
    if (actualSize) *actualSize = size;
    // Looked up on each call, so memory comes from the allocator of the thread that is decoding,
    // not the thread that installed the hooks.
    Allocator_c* allocator = GetThreadAllocator();
    if (size == 0) {
        if (p) allocator->Free(p);
        return nullptr;
    }
    // The engine allocator cannot promise an in-place resize, so that request gets null and the
    // old block stays valid.
    if (p && !movable) return nullptr;  // never resized in place
    if (size > 0xFFFFFFFFull) return nullptr;
    if (!p) return allocator->AllocAligned(static_cast<u32>(size), 16);
    return allocator->Realloc(p, static_cast<u32>(size), 16);
}

size_t CrunchBlockSize(void* p, void*) { return p ? GetThreadAllocator()->BlockSize(p) : 0; }

void InstallCrunchMemoryHooks() { crunch::SetMemoryHooks(CrunchRealloc, CrunchBlockSize, nullptr); }

u32 PixelFormatFromCrunchFormat(u32 crunchFormat) {
    switch (crunchFormat) {
        case crunch::kFormatDxt1:
            return kPixelDxt1;
        case crunch::kFormatDxt3:
            return kPixelDxt3;
        case crunch::kFormatDxt5:
        case crunch::kFormatDxt5CCxY:
        case crunch::kFormatDxt5xGxR:
        case crunch::kFormatDxt5xGBR:
        case crunch::kFormatDxt5AGBR:
        case crunch::kFormatDxt5A:
            return kPixelDxt5;
        default:
            return kPixelUnknown;
    }
}

CrunchTextureFile_c::~CrunchTextureFile_c() {
    // The context reads from m_bytes, a member destroyed only after this body runs, so the data
    // outlives the context as the decoder requires.
    if (m_context) crunch::UnpackEnd(m_context);
}

String_c CrunchTextureFile_c::CrunchName(const char* name) {
    String_c crn(name ? name : "");
    crn.ReplaceExtension(".crn");
    return crn;
}

bool CrunchTextureFile_c::Failed(const char* what) {
    DebugPrintf("texture %s: %s\n", ShownInLine(m_name.CStr()).c_str(), what);
    return false;
}

bool CrunchTextureFile_c::Read(const char* crunchName) {
    m_name = crunchName ? crunchName : "";
    MountManager_c* mounts = GetMountManager();
    // A crunch file starts with "Hx": another is not read further.
    WholeFileCheck_s check;
    check.headBytes = 2;
    check.headAccepted = [](const u8* head, u32 count) { return count == 2 && head[0] == 'H' && head[1] == 'x'; };
    if (!mounts || !mounts->ReadWholeFileToBuffer(m_name.CStr(), m_bytes, kMaxCrunchFileBytes, &check)) {
        if (check.tooLarge)
            return Failed((TooLargeReason(check.size, kMaxCrunchFileBytes, "a crunch file") + "; not read").c_str());
        if (check.noRoom) return Failed((NoRoomReason(check.size) + "; not read").c_str());
        return Failed(check.headRefused ? "crunch: no \"Hx\" signature; not read further" : "cannot be read");
    }
    // The hooks are process-wide and any caller can set them, so they are installed again before
    // the first decoder call.
    InstallCrunchMemoryHooks();
    if (!crunch::GetTextureInfo(m_bytes.data, m_bytes.size, &m_info)) return Failed(crunch::GetLastError());
    m_format = PixelFormatFromCrunchFormat(m_info.format);
    if (!m_format) return Failed("crunch format without an engine pixel format");
    // UnpackLevel hands the decoder a single face, so only one-face files are accepted.
    if (m_info.faces != 1) return Failed("cube maps are not loaded from crunch files");
    return true;
}

bool CrunchTextureFile_c::Begin() {
    InstallCrunchMemoryHooks();
    m_context = crunch::UnpackBegin(m_bytes.data, m_bytes.size);
    return m_context ? true : Failed(crunch::GetLastError());
}

bool CrunchTextureFile_c::UnpackLevel(u32 level, void* dst, u32 dstSize, u32 rowPitch) {
    if (!m_context) return false;
    crunch::LevelInfo_s info;
    if (!crunch::GetLevelInfo(m_bytes.data, m_bytes.size, level, &info)) return Failed(crunch::GetLastError());
    const bool widen = m_info.format == crunch::kFormatDxt5A;
    // The decoder checks the destination only for 8-byte blocks; widened rows need 16 bytes per
    // block. The check is done in 64 bits so that pitch times rows cannot wrap.
    if (widen && (u64(rowPitch) < u64(info.blocksX) * 16 || u64(rowPitch) * info.blocksY > dstSize))
        return Failed("destination too small for widened blocks");
    void* faces[1] = {dst};
    if (!crunch::UnpackLevel(m_context, faces, dstSize, rowPitch, level)) return Failed(crunch::GetLastError());
    if (widen) {
        // Each row's 8-byte blocks move to the front halves of 16-byte blocks,
        // last block first, so no block is overwritten before it moves.
        static const u8 kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        for (u32 y = 0; y < info.blocksY; ++y) {
            u8* row = static_cast<u8*>(dst) + size_t(y) * rowPitch;
            for (u32 x = info.blocksX; x-- > 0;) {
                // For four blocks at offsets 0, 8, 16 and 24: x=3 copies 24 to 48, x=2 copies 16
                // to 32, and x=1 copies 8 to 16. Each write lands past every block not yet moved.
                // Block 0 already sits at offset 0, so for x=0 only its white half is written.
                if (x) std::memcpy(row + 16 * x, row + 8 * x, 8);
                // Both colour endpoints are 0xFFFF and all selectors are 0, so every texel takes
                // the white first endpoint.
                std::memcpy(row + 16 * x + 8, kWhite, 8);
            }
        }
    }
    return true;
}

}  // namespace orm
