// The video-memory manager that textures, surfaces, shaders and buffers are
// created for. This system keeps no accounts: the manager is a counted marker
// with no state, and every operation on it does nothing.
#pragma once
#include "engine/common/handle.h"

namespace tyx {

class VramManager : public common::StrongHandledObject<VramManager, false, false> {
public:
    virtual void Clear() {}
    virtual void Unused() {}
};

using VramManagerHandle = common::StrongHandle<VramManager>;

// The default manager: an empty handle.
inline VramManagerHandle& GetDefaultVramManager(VramManagerHandle& out) { return common::ReturnEmptyHandle(out); }

}  // namespace tyx
