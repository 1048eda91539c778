// One attachable surface (a texture's storage or a render buffer's), the
// target of the weak handles that frame buffer objects keep to their
// attachments.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/surface.h"

namespace tyx {

class SurfaceDesc : public common::WeakHandledObject {
public:
    using HandledType = SurfaceDesc;
    SurfaceDesc() = default;
    SurfaceDesc(const SurfaceDesc&) = delete;
    SurfaceDesc& operator=(const SurfaceDesc&) = delete;
    virtual ~SurfaceDesc() { ClearWeakHandle(); }

    // The block with a new reference, for WeakHandle.
    common::handle_internal::HandleBlock* AcquireWeakBlock() { return GetWeakHandle(this); }

    u32 flags = 0;  // bit 0: allocated with flag 0x200
    const orm::Surface_c* surface = nullptr;
};

}  // namespace tyx
