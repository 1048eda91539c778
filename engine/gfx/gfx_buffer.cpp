#include "engine/gfx/gfx_buffer.h"

#include <cstring>

#include "engine/gfx/gfx_device_context.h"

namespace orm {

void* GfxBuffer_c::Lock(u32 mode, u32 offset, u32 size) {
    (void)mode;
    NoteWrite();
    GfxDeviceContext_c* dc = GetCurrentGfxDeviceContext();
    return dc ? dc->StagingLock(this, offset, size) : nullptr;
}

void GfxBuffer_c::Unlock() {
    if (GfxDeviceContext_c* dc = GetCurrentGfxDeviceContext()) dc->StagingUnlock(this);
}

void GfxBuffer_c::Update(const void* data, u32 offset, u32 size) {
    void* p = Lock(offset == 0 ? kLockWriteDiscard : kLockWriteNoOverwrite, offset, size);
    if (!p) return;
    if (data && size) std::memcpy(p, data, size);
    Unlock();
}

void* NullPixelBuffer_c::Lock(u32 mode, u32 offset, u32 size) {
    (void)mode;
    (void)offset;
    (void)size;
    // Region copies land in a staging texture, which comes with the texture
    // resource; without one there is nothing to map.
    return nullptr;
}

void NullPixelBuffer_c::Unlock() {}

}  // namespace orm
