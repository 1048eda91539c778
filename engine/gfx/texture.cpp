/*
 * Texture storage is filled from memory or from a crunch file, always through the back end's Lock
 * and Unlock. LoadFromFile creates the storage from the file's header and then unpacks each level
 * into a write lock. UpdateLevel and ReadLevel copy one level in or out under a lock and unlock it
 * before returning.
 */
#include "engine/gfx/texture.h"

#include <cstring>

#include "engine/file/mount_manager.h"
#include "engine/gfx/crunch_texture.h"

namespace orm {

bool Texture_c::LoadFromFile(const char* name) {
    const String_c crunchName = CrunchTextureFile_c::CrunchName(name);
    MountManager_c* mounts = GetMountManager();
    // Only the crunch form of the name is looked for; a missing mount manager or file fails before
    // any storage is created.
    if (!mounts || !mounts->Exists(crunchName.CStr())) return false;
    CrunchTextureFile_c file;
    if (!file.Read(crunchName.CStr())) return false;
    // One image and no usage flags: a loaded texture is a plain single-face texture.
    if (!Create(file.GetWidth(), file.GetHeight(), file.GetLevelCount(), file.GetPixelFormat(), 1, 0)) return false;
    bool ok = file.Begin();
    // The loop stops at the first level whose lock or unpack fails, and every successful lock is
    // paired with an Unlock.
    for (u32 level = 0; ok && level < file.GetLevelCount(); ++level) {
        TextureLock_s lock;
        if (!Lock(&lock, level, kTextureLockWrite)) {
            ok = false;
            break;
        }
        ok = file.UnpackLevel(level, lock.data, lock.slicePitch, lock.rowPitch);
        Unlock(level);
    }
    // A texture that did not load keeps no storage.
    if (!ok) Unload();
    return ok;
}

bool Texture_c::UpdateLevel(u32 level, const void* pixels) {
    if (!pixels) return false;
    TextureLock_s lock;
    if (!Lock(&lock, level, kTextureLockWrite)) return false;
    const LevelLayout_s layout = GetLevelLayout(format, width, height, level);
    const u8* from = static_cast<const u8*>(pixels);
    u8* to = static_cast<u8*>(lock.data);
    // The source holds the level's rows tightly packed; the lock may space them.
    const u32 lockRows = lock.rowPitch ? lock.slicePitch / lock.rowPitch : 0;
    // A lock of rowPitch 256 and slicePitch 16384 has room for 64 rows; a level with more rows
    // than that gets only 64 copied.
    const u32 rows = layout.rows < lockRows ? layout.rows : lockRows;
    // With equal pitches the rows lie the same way on both sides, so one copy does the whole
    // level.
    if (layout.rowBytes == lock.rowPitch) {
        std::memcpy(to, from, size_t(rows) * lock.rowPitch);
    } else {
        // Each row copy is limited to the smaller of the packed row and the lock's pitch, so
        // neither side is overrun.
        const u32 rowBytes = layout.rowBytes < lock.rowPitch ? layout.rowBytes : lock.rowPitch;
        for (u32 row = 0; row < rows; ++row, from += layout.rowBytes, to += lock.rowPitch)
            std::memcpy(to, from, rowBytes);
    }
    Unlock(level);
    return true;
}

bool Texture_c::ReadLevel(u32 level, void* destination) {
    if (!destination) return false;
    TextureLock_s lock;
    if (!Lock(&lock, level, kTextureLockRead)) return false;
    // The whole slicePitch is copied, padding included, so the destination must be as large as the
    // lock's image of the level, not its packed size.
    std::memcpy(destination, lock.data, lock.slicePitch);
    Unlock(level);
    return true;
}

}  // namespace orm
