/*
 * Reads a rectangle of the bound colour target back to the CPU. The region is copied into a device
 * pixel buffer, which is locked for reading and copied out. A buffer passed by the caller is
 * reused; otherwise a temporary one is made and released when the function returns.
 */
#include "lib/tyx/colour_read_back.h"

#include "engine/gfx/gfx_buffer.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/glwrap.h"

namespace tyx {

bool ReadBackColourRegion(i32 x, i32 y, i32 width, i32 height, VramBufferRef3* buffer, std::vector<u8>* pixels) {
    if (!GetGlWrap() || width <= 0 || height <= 0 || width > kMaxReadBackSide || height > kMaxReadBackSide)
        return false;
    const size_t size = size_t(width) * size_t(height) * 4;
    common::StrongHandle<VramBufferRef3> own;
    if (!buffer) {
        own = new VramBufferRef3();
        if (!own->CreateDeviceBuffer(0, nullptr, 1)) return false;
        buffer = own.Get();
    }
    if (!buffer->GetBuffer()) return false;
    SetCopyTargetFromPixelBuffer(buffer);
    CopyColourTargetRegion(x, y, width, height, 1);
    ClearCopyTarget();
    orm::GfxBuffer_c* device = buffer->GetBuffer();
    const u8* p = static_cast<const u8*>(device->Lock(orm::kLockRead, 0, 0));
    if (!p) return false;
    // If the buffer holds fewer bytes than the region needs, *pixels is left unchanged and false
    // is returned.
    const bool complete = device->GetSize() >= size;
    if (complete) pixels->assign(p, p + size);
    device->Unlock();
    return complete;
}

}  // namespace tyx
